// The private folder and the program run after extraction: the stub's side.
#include <string.h>

#include "platform/platform.h"

enum { TREE_PATH_SIZE = 2 * MAX_PATH };

typedef DWORD(WINAPI* TempPathCall)(DWORD size, LPSTR buffer);

DWORD TemporaryFolder(char* buffer, DWORD size) {
  // GetTempPath2A (Windows 11, and 10 with the 2022 updates) gives SYSTEM
  // the protected SystemTemp folder; everyone else gets what GetTempPathA
  // gives.
  FARPROC temp2 = KernelFunction("GetTempPath2A");
  return temp2 ? ((TempPathCall)(void (*)())temp2)(size, buffer) : GetTempPathA(size, buffer);
}

// Removes what the folder path[0..length) holds, then the folder itself.
static void RemoveTree(char* path, size_t length) {
  lstrcpyA(path + length, "\\*");
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(path, &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const char* name = found.cFileName;
      if (name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2]))) continue;
      size_t nameLength = strlen(name);
      if (length + 1 + nameLength >= TREE_PATH_SIZE) continue;
      path[length] = '\\';
      lstrcpyA(path + length + 1, name);
      DWORD attributes = found.dwFileAttributes;
      if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesA(path, attributes & ~FILE_ATTRIBUTE_READONLY);
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        RemoveTree(path, length + 1 + nameLength);
      else if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveDirectoryA(path);  // a junction or folder link: the link alone
      else
        DeleteFileA(path);  // a file, or a file link: the link alone
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  path[length] = 0;
  RemoveDirectoryA(path);
}

void RemovePrivateFolder(const char* folder) {
  char path[TREE_PATH_SIZE];
  size_t length = strlen(folder);
  if (length == 0 || length + 2 >= TREE_PATH_SIZE) return;
  memcpy(path, folder, length + 1);
  RemoveTree(path, length);
}

BOOL StartAndWait(const char* application, char* commandLine, const char* folder, DWORD* exitCode) {
  STARTUPINFOA startup;
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  if (!CreateProcessA(application, commandLine, nullptr, nullptr, FALSE, 0, nullptr, folder, &startup, &process))
    return FALSE;
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  BOOL known = GetExitCodeProcess(process.hProcess, exitCode);
  CloseHandle(process.hProcess);
  return known;
}

UINT SystemFolder(char* buffer, UINT size) { return GetSystemDirectoryA(buffer, size); }

// The private folder and the program run after extraction: the stub's side.
#include <string.h>

#include "platform/extended_path.h"
#include "platform/platform.h"

// The longest path Windows takes in the \\?\ form, its prefix and the NUL.
enum { TREE_PATH_UNITS = 32767 + EXTENDED_PREFIX_UNITS + 1 };

typedef DWORD(WINAPI* TempPathCall)(DWORD size, LPSTR buffer);

DWORD TemporaryFolder(char* buffer, DWORD size) {
  // GetTempPath2A (Windows 11, and 10 with the 2022 updates) gives SYSTEM
  // the protected SystemTemp folder; everyone else gets what GetTempPathA
  // gives.
  FARPROC temp2 = KernelFunction("GetTempPath2A");
  return temp2 ? ((TempPathCall)(void (*)())temp2)(size, buffer) : GetTempPathA(size, buffer);
}

// Removes what the folder path[0..length) holds, then the folder itself.
// path (room units) is in the \\?\ form, so the tree may be as deep as
// Windows lets it be, whatever the length of the plain form.
static void RemoveTree(WCHAR* path, size_t length, size_t room) {
  lstrcpyW(path + length, L"\\*");
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(path, &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const WCHAR* name = found.cFileName;
      if (name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2]))) continue;
      size_t nameLength = (size_t)lstrlenW(name);
      if (length + 1 + nameLength + 2 >= room) continue;
      path[length] = '\\';
      lstrcpyW(path + length + 1, name);
      DWORD attributes = found.dwFileAttributes;
      if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(path, attributes & ~FILE_ATTRIBUTE_READONLY);
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        RemoveTree(path, length + 1 + nameLength, room);
      else if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveDirectoryW(path);  // a junction or folder link: the link alone
      else
        DeleteFileW(path);  // a file, or a file link: the link alone
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  path[length] = 0;
  RemoveDirectoryW(path);
}

void RemovePrivateFolder(const char* folder) {
  if (!*folder) return;
  WCHAR* path = ExtendedFileSystemPath(folder, TREE_PATH_UNITS);
  if (!path) return;
  size_t length = (size_t)lstrlenW(path);
  if (length && path[length - 1] == '\\') path[--length] = 0;
  RemoveTree(path, length, TREE_PATH_UNITS);
  LocalFree(path);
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

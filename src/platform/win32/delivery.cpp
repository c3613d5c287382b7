// The private folder and the program run after extraction: the stub's side.
#include <string.h>

#include "platform/platform.h"

#include <shellapi.h>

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

BOOL StartProgram(const char* application, char* commandLine, const char* folder, HANDLE* process) {
  STARTUPINFOA startup;
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started;
  if (!CreateProcessA(application, commandLine, nullptr, nullptr, FALSE, 0, nullptr, folder, &startup, &started))
    return FALSE;
  CloseHandle(started.hThread);
  *process = started.hProcess;
  return TRUE;
}

typedef BOOL(WINAPI* ShellExecuteCall)(SHELLEXECUTEINFOW* info);

// The wide copies of the three texts of a start through the shell, in one
// block: together they pass the page that a frame may take (the stub has no
// stack probe).
struct ShellTexts {
  WCHAR file[MAX_PATH * 2];
  WCHAR parameters[1024];
  WCHAR folder[MAX_PATH * 2];
};

static bool Widen(const char* text, WCHAR* wide, int size) {
  return MultiByteToWideChar(CP_ACP, 0, text, -1, wide, size) > 0;
}

BOOL StartProgramElevated(const char* application, const char* parameters, const char* folder, BOOL silent,
                          HANDLE* process) {
  HMODULE shell = LoadSystemLibrary("shell32.dll");
  FARPROC call = shell ? GetProcAddress(shell, "ShellExecuteExW") : nullptr;
  ShellTexts* texts = (ShellTexts*)LocalAlloc(LPTR, sizeof(ShellTexts));
  BOOL started = FALSE;
  if (call && texts && Widen(application, texts->file, ARRAYSIZE(texts->file)) &&
      Widen(parameters, texts->parameters, ARRAYSIZE(texts->parameters)) &&
      Widen(folder, texts->folder, ARRAYSIZE(texts->folder))) {
    SHELLEXECUTEINFOW info;
    memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;
    // The handle of the process, the start finished before the call
    // returns, and in a silent run no box of the shell's own.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | (silent ? SEE_MASK_FLAG_NO_UI : 0);
    info.lpFile = texts->file;
    info.lpParameters = texts->parameters;
    info.lpDirectory = texts->folder;
    info.nShow = SW_SHOWNORMAL;
    started = ((ShellExecuteCall)(void (*)())call)(&info) && info.hProcess;
    *process = info.hProcess;
  } else {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  }
  DWORD reason = GetLastError();
  if (texts) LocalFree(texts);
  if (shell) FreeLibrary(shell);
  SetLastError(reason);
  return started;
}

BOOL WaitForProgram(HANDLE process, DWORD* exitCode) {
  // The thread still owns windows (the input method's default window
  // outlives the dialog): a program that sends them a message and waits,
  // as an installer broadcasting WM_SETTINGCHANGE does, gets its answer.
  // What comes is dispatched as it would be anyway; nothing new is shown.
  while (MsgWaitForMultipleObjects(1, &process, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
  BOOL known = GetExitCodeProcess(process, exitCode);
  CloseHandle(process);
  return known;
}

UINT SystemFolder(char* buffer, UINT size) { return GetSystemDirectoryA(buffer, size); }

// The private folder and the program run after extraction: the stub's side
// (the walk that removes the folder is services/private_folder.cpp).
#include <string.h>

#include "platform/extended_path.h"
#include "platform/platform.h"

#include <sddl.h>
#include <shellapi.h>
// The longest path Windows takes in the \\?\ form, its prefix and the NUL.
enum { TREE_PATH_UNITS = 32767 + EXTENDED_PREFIX_UNITS + 1 };

typedef DWORD(WINAPI* TempPathCall)(DWORD size, LPSTR buffer);

// The user this process runs as, in *user; false when it cannot be read.
union UserOfToken {
  TOKEN_USER user;
  BYTE room[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
};
static bool ProcessUser(UserOfToken* user) {
  HANDLE token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  DWORD size;
  BOOL known = GetTokenInformation(token, TokenUser, user, sizeof *user, &size);
  CloseHandle(token);
  return known;
}

DWORD TemporaryFolder(char* buffer, DWORD size) {
  // GetTempPath2A (Windows 11, and 10 with the 2022 updates) gives SYSTEM
  // the protected SystemTemp folder; everyone else gets what GetTempPathA
  // gives.
  FARPROC temp2 = KernelFunction("GetTempPath2A");
  if (temp2) return ((TempPathCall)(void (*)())temp2)(size, buffer);
  // Without it, SYSTEM takes SystemTemp where the system has one, else the
  // system's Temp folder (where ordinary users may create entries: the
  // private folder's own access list keeps them out of it).
  UserOfToken user;
  if (ProcessUser(&user) && IsWellKnownSid(user.user.User.Sid, WinLocalSystemSid)) {
    UINT length = GetWindowsDirectoryA(buffer, size);
    if (length && length + 13 < size) {
      lstrcpyA(buffer + length, "\\SystemTemp\\");
      DWORD attributes = GetFileAttributesA(buffer);
      if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        lstrcpyA(buffer + length, "\\Temp\\");
      return lstrlenA(buffer);
    }
  }
  return GetTempPathA(size, buffer);
}

BOOL CreatePrivateDirectory(const char* path) {
  // Full control for SYSTEM, the Administrators and the folder's owner,
  // inherited by everything made inside; nothing inherited from the parent
  // ("P"). The owner is the user who runs the program, or the
  // Administrators when it runs elevated: the same user's unelevated
  // programs, which could otherwise plant a DLL beside the program run
  // from it, are then kept out too.
  SECURITY_ATTRIBUTES security = {sizeof security, nullptr, FALSE};
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;OW)",
                                                            SDDL_REVISION_1, &security.lpSecurityDescriptor, nullptr))
    return FALSE;
  BOOL made = CreateDirectoryA(path, &security);
  DWORD reason = GetLastError();
  LocalFree(security.lpSecurityDescriptor);
  SetLastError(reason);
  return made;
}

HANDLE OpenEntryAsItself(const char* path) {
  // Shared for reading and writing, not for deleting: while the walk holds
  // an entry, no one renames it or puts something else in its place.
  // The path goes in the \\?\ form, so the tree may be as deep as Windows
  // lets it be.
  WCHAR* wide = ExtendedFileSystemPath(path, TREE_PATH_UNITS);
  if (!wide) return INVALID_HANDLE_VALUE;
  HANDLE entry =
      CreateFileW(wide, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  LocalFree(wide);
  return entry;
}

DWORD EntryAttributes(HANDLE entry) {
  FILE_BASIC_INFO basic;
  if (!GetFileInformationByHandleEx(entry, FileBasicInfo, &basic, sizeof basic)) return INVALID_FILE_ATTRIBUTES;
  return basic.FileAttributes;
}

BOOL SetEntryAttributes(HANDLE entry, DWORD attributes) {
  // Times of 0 stay as they are; of the attributes only those that can be
  // set are given, and none at all is FILE_ATTRIBUTE_NORMAL (0 would keep
  // them).
  FILE_BASIC_INFO basic;
  memset(&basic, 0, sizeof basic);
  attributes &= FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  basic.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
  return SetFileInformationByHandle(entry, FileBasicInfo, &basic, sizeof basic);
}

BOOL DeleteEntry(HANDLE entry) {
  FILE_DISPOSITION_INFO disposition;
  disposition.DeleteFile = TRUE;
  return SetFileInformationByHandle(entry, FileDispositionInfo, &disposition, sizeof disposition);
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

typedef BOOL(WINAPI* ShellExecuteCall)(SHELLEXECUTEINFOA* info);

BOOL StartProgramElevated(const char* application, const char* parameters, const char* folder, BOOL silent,
                          HANDLE* process) {
  // The texts go as CreateProcessA takes them, in the process code page.
  // The library stays: the program ends soon after the one it starts.
  HMODULE shell = LoadSystemLibrary("shell32.dll");
  FARPROC call = shell ? GetProcAddress(shell, "ShellExecuteExA") : nullptr;
  BOOL started = FALSE;
  if (call) {
    SHELLEXECUTEINFOA info;
    memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;
    // The handle of the process, the start finished before the call
    // returns, and in a silent run no box of the shell's own.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | (silent ? SEE_MASK_FLAG_NO_UI : 0);
    info.lpFile = application;
    info.lpParameters = parameters;
    info.lpDirectory = folder;
    info.nShow = SW_SHOWNORMAL;
    started = ((ShellExecuteCall)(void (*)())call)(&info) && info.hProcess;
    *process = info.hProcess;
  }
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

// Process-level services of the stub that Win32 does not name one to one.
#include "platform/platform.h"

FARPROC KernelFunction(const char* name) { return GetProcAddress(GetModuleHandleA("kernel32.dll"), name); }

void EndAtStartupGuard(int exitCode, AbortContext) { ExitProcess((UINT)exitCode); }

HMODULE LoadSystemLibrary(const char* name) {
  char path[MAX_PATH + 16];
  UINT length = SystemFolder(path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  path[length++] = '\\';
  lstrcpyA(path + length, name);
  return LoadLibraryA(path);
}

// sorvex-planted: a library planted beside a program under test, under the
// name of a system library (version.dll, imm32.dll, ...). When any process
// loads it, it writes a file beside itself (its own path with ".loaded"
// added) naming the program that loaded it. The self-extractor must never
// load it. Test-only.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  char path[MAX_PATH + 8];
  DWORD n = GetModuleFileNameA(self, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return TRUE;
  lstrcatA(path, ".loaded");
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return TRUE;
  char program[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, program, MAX_PATH);
  DWORD written;
  WriteFile(file, program, length, &written, nullptr);
  CloseHandle(file);
  return TRUE;
}

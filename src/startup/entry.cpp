// The entry point: cut the program name off the command line, run SfxMain,
// end the process with its result (always 0). No C runtime start-up runs.
#include "startup/entry.h"

const char* CutProgramName(const char* commandLine) {
  const char* p = commandLine;
  char terminator = ' ';
  if (*p == '"') {
    terminator = '"';
    p++;
  }
  while (*p && *p != terminator) p++;
  return *p ? p + 1 : p;
}

#ifdef _WIN32
extern "C" void SfxEntry() {
  char* tail = (char*)CutProgramName(GetCommandLineA());
  ExitProcess((UINT)SfxMain(GetModuleHandleA(nullptr), tail));
}
#endif

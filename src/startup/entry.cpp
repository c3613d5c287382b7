// The entry point: confine the library search to the system folder, cut the
// program name off the command line, run SfxMain, end the process with its
// result. No C runtime start-up runs.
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
// ---- No library from the program's own folder ------------------------------------
//
// A downloaded self-extractor sits in the Downloads folder beside whatever a
// web page dropped there, and a library of a system name in the program's
// folder comes first in the classic search order. Three defences:
//   - the load configuration below: its DependentLoadFlags make the loader
//     take what the static imports pull in from System32 (Windows 10 1607
//     and later);
//   - SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32) as the first
//     thing the program does, so that every later load made for it (the
//     system loads more libraries when the first window or the shell's
//     dialogs appear) searches System32 alone. It is found at run time: a
//     system without it still starts, with the classic search;
//   - the program's own loads name the full path (LoadSystemLibrary).
enum { SEARCH_SYSTEM32 = 0x800 };  // LOAD_LIBRARY_SEARCH_SYSTEM32

// The linker points the image's load configuration directory at this
// symbol (__load_config_used on i386, where C names get an underscore).
// Only its size and DependentLoadFlags (the field the older headers call
// Reserved1) are set; the section is kept by cmake/stub.ld.
extern "C" __attribute__((used, section(".rdata$sorvex_load_config")))
const IMAGE_LOAD_CONFIG_DIRECTORY _load_config_used = {
    sizeof(IMAGE_LOAD_CONFIG_DIRECTORY), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, SEARCH_SYSTEM32, 0, 0, 0, 0};

typedef BOOL(WINAPI* SetDefaultDllDirectoriesCall)(DWORD flags);

static void ConfineLibrarySearch() {
  FARPROC found = KernelFunction("SetDefaultDllDirectories");
  if (found) ((SetDefaultDllDirectoriesCall)(void (*)())found)(SEARCH_SYSTEM32);
}

extern "C" void SfxEntry() {
  ConfineLibrarySearch();
  char* tail = (char*)CutProgramName(GetCommandLineA());
  ExitProcess((UINT)SfxMain(GetModuleHandleA(nullptr), tail));
}
#endif

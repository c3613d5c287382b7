// The executable's own file: its long name and opening it.
#include <string.h>

#include "extract/path_parts.h"
#include "services/fatal.h"
#include "startup/startup.h"
#include "state/extract_state.h"

void UseLongExeName(char* path) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(path, &found);
  if (search == INVALID_HANDLE_VALUE) return;
  FindClose(search);
  // The last component begins after the last '\' or '/' (at the start when
  // there is none).
  char* name = path;
  for (char* p = path; *p; p++)
    if (IsPathSeparator(*p)) name = p + 1;
  size_t keep = (size_t)(name - path);
  size_t length = strlen(found.cFileName);
  if (keep + length >= EXE_PATH_SIZE) return;
  memcpy(name, found.cFileName, length + 1);
}

void OpenOwnFile() {
  HFILE file = _lopen(state.exePath, OF_READ | OF_SHARE_DENY_WRITE);
  if (file == HFILE_ERROR) ShowHeaderCorrupt();
  state.archiveFile = file;
}

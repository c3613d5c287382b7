// sorvex-companion: stands in for a companion archive manager in the Wine
// tests. It writes the command line it was started with, exactly as it got
// it, into a file beside itself (its own path with ".txt" added), and ends.
// It shows no window. Test-only.
//
// A copy whose name begins with "setup" stands in for an installer that a
// self-extractor runs after extraction instead: it writes its current
// folder as a second line, and ends with exit code 3010, the code by which
// an installer asks for a restart.
#include <windows.h>

#include <stdio.h>
#include <string.h>

int main() {
  char path[MAX_PATH + 8];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return 1;
  const char* name = strrchr(path, '\\') ? strrchr(path, '\\') + 1 : path;
  bool installer = _strnicmp(name, "setup", 5) == 0;
  strcat(path, ".txt");
  FILE* f = fopen(path, "wb");
  if (!f) return 1;
  const char* line = GetCommandLineA();
  bool written = fwrite(line, 1, strlen(line), f) == strlen(line);
  if (installer) {
    char folder[MAX_PATH];
    DWORD length = GetCurrentDirectoryA(MAX_PATH, folder);
    written = written && length > 0 && length < MAX_PATH && fprintf(f, "\n%s", folder) > 0;
  }
  bool closed = fclose(f) == 0;
  if (!closed || !written) return 1;
  return installer ? 3010 : 0;
}

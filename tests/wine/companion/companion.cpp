// sorvex-companion: stands in for a companion archive manager in the Wine
// tests. It writes the command line it was started with, exactly as it got
// it, into a file beside itself (its own path with ".txt" added), and ends.
// It shows no window. Test-only.
#include <windows.h>

#include <stdio.h>
#include <string.h>

int main() {
  char path[MAX_PATH + 8];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return 1;
  strcat(path, ".txt");
  FILE* f = fopen(path, "wb");
  if (!f) return 1;
  const char* line = GetCommandLineA();
  bool written = fwrite(line, 1, strlen(line), f) == strlen(line);
  return fclose(f) == 0 && written ? 0 : 1;
}

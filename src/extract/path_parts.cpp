#include "extract/path_parts.h"

#include <string.h>

const char* FileNamePart(const char* path) {
  size_t n = strlen(path);
  for (size_t i = n; i > 1; i--)
    if (IsPathSeparator(path[i - 1])) return path + i;
  return path;
}

char* FileNamePart(char* path) { return (char*)FileNamePart((const char*)path); }

void AppendBackslash(char* path) {
  size_t n = strlen(path);
  if (n && !IsPathSeparator(path[n - 1])) {
    path[n] = '\\';
    path[n + 1] = 0;
  }
}

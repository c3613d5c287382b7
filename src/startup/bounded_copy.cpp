#include "startup/bounded_copy.h"

#include <string.h>

#include "platform/platform.h"

void CopyBounded(char* dst, size_t size, const char* src) {
  // n is always the end of a whole character of src and below size.
  size_t n = 0;
  while (src[n]) {
    size_t next = (size_t)(CharNextA(src + n) - src);
    if (next >= size) break;
    n = next;
  }
  memcpy(dst, src, n);
  dst[n] = 0;
}

bool StartsWith(const char* text, const char* prefix) {
  while (*prefix && *text == *prefix) {
    text++;
    prefix++;
  }
  return *prefix == 0;
}

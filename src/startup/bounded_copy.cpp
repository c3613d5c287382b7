#include "startup/bounded_copy.h"

#include <string.h>

#include "services/process_code_page.h"

void CopyBounded(char* dst, size_t size, const char* src) {
  // n is always the end of a whole character of src and below size.
  size_t n = 0;
  bool utf8 = IsUtf8Process();
  while (src[n]) {
    size_t next = (size_t)(CharNextA(src + n) - src);
    // In UTF-8 a character's continuation bytes are 10xxxxxx.
    if (utf8)
      while (((BYTE)src[next] & 0xC0) == 0x80) next++;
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

// Long names and paths shortened in the middle for what the user reads: see
// shown_names.h.
#include "services/shown_names.h"

#include <string.h>

#include "services/process_code_page.h"

// The character after p: UTF-8 steps over continuation bytes, a legacy code
// page over double-byte characters as CharNextA does.
static const char* NextCharacter(const char* p, bool utf8) {
  if (!*p) return p;
  if (!utf8) {
    const char* next = CharNextA(p);
    return next > p ? next : p + 1;
  }
  p++;
  while ((*p & 0xC0) == 0x80) p++;
  return p;
}

void ShortenMiddle(char* out, size_t size, const char* text) {
  size_t length = strlen(text);
  if (length < size) {
    memcpy(out, text, length + 1);
    return;
  }
  bool utf8 = IsUtf8Process();
  size_t room = size - 4;  // "..." and the NUL
  size_t headRoom = room / 2;
  size_t tailStart = length - (room - headRoom);
  // The head ends on the last character boundary within its room; the tail
  // starts on the first boundary at or after its start.
  const char* p = text;
  const char* headEnd = text;
  while ((size_t)(p - text) < tailStart) {
    const char* next = NextCharacter(p, utf8);
    if ((size_t)(next - text) <= headRoom) headEnd = next;
    p = next;
  }
  size_t head = (size_t)(headEnd - text);
  memcpy(out, text, head);
  memcpy(out + head, "...", 3);
  memcpy(out + head + 3, p, length - (size_t)(p - text) + 1);
}

// The process code page and the legacy one: see process_code_page.h.
#include "services/process_code_page.h"

#include <string.h>

#include "state/extract_state.h"

enum {
  WIDE_ROOM = STARTUP_MESSAGE_SIZE,  // texts up to this long convert on the stack
  REPLACEMENT_CHARACTER = 0xFFFD,
};

UINT LegacyCodePage() {
  UINT codePage = GetACP();
  if (codePage != CP_UTF8) return codePage;
  DWORD number = 0;
  // With LOCALE_RETURN_NUMBER the A call writes a DWORD; its size counts bytes.
  GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER, (LPSTR)&number,
                 sizeof number);
  return number ? number : codePage;
}

// The UTF-16 form is as long as the text needs (no byte gives more than one
// unit): a short text on the stack, a longer one (an entry name may have
// 65,535 bytes) in memory allocated for it.
BOOL ToProcessCodePage(UINT from, const char* text, char* out, int outSize, BOOL* replaced) {
  *replaced = FALSE;
  WCHAR small[WIDE_ROOM];
  int room = lstrlenA(text) + 1;
  WCHAR* wide = room <= WIDE_ROOM ? small : (WCHAR*)LocalAlloc(LMEM_FIXED, (size_t)room * sizeof(WCHAR));
  if (!wide) return FALSE;
  int units = MultiByteToWideChar(from, 0, text, -1, wide, room);
  BOOL done = FALSE;
  if (units && !IsUtf8Process()) {
    done = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, -1, out, outSize, "_", replaced) != 0;
  } else if (units) {
    // UTF-8 holds every character; only what was no character is replaced
    // (the UTF-8 code page takes no default character of its own).
    for (int i = 0; i < units; i++) {
      if (wide[i] == REPLACEMENT_CHARACTER) {
        wide[i] = '_';
        *replaced = TRUE;
      }
    }
    done = WideCharToMultiByte(CP_UTF8, 0, wide, -1, out, outSize, nullptr, nullptr) != 0;
  }
  if (wide != small) LocalFree(wide);
  return done;
}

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

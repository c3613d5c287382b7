// Choosing the user's language and reading its table from the file.
//
// The block is the builder's, before archiveStart, so the stub CRC has
// covered it when it is read here; the table is still checked before use
// (every offset inside it, a NUL behind the last text), since a file built
// with --no-crc is not checked at all.
#include "startup/language.h"

#include <string.h>

#include "extract/input_stream.h"
#include "format/byte_order.h"
#include "format/language_block.h"
#include "format/sfx_config.h"
#include "services/process_code_page.h"
#include "startup/bounded_copy.h"
#include "state/extract_state.h"

enum {
  PRIMARY_LANGUAGE_MASK = 0x3FF,
  LANGUAGE_HEAD_LIMIT = LANGUAGE_HEAD_SIZE + LANGUAGE_LIMIT * LANGUAGE_ENTRY_SIZE,
  CONVERTED_SIZE = 3 * STARTUP_MESSAGE_SIZE,
};

// ---- The -lang option -----------------------------------------------------------

static bool IsSpace(char c) { return c == ' ' || c == '\t'; }

static const char* WordEnd(const char* p) {
  while (*p && !IsSpace(*p)) p++;
  return p;
}

static bool IsLanguageWord(const char* p, const char* end) {
  return end - p == 5 && (p[0] == '-' || p[0] == '/') && (p[1] | 0x20) == 'l' && (p[2] | 0x20) == 'a' &&
         (p[3] | 0x20) == 'n' && (p[4] | 0x20) == 'g';
}

void TakeLanguageOption(char* tail) {
  bool quoted = false;
  for (char* p = tail; *p; p++) {
    if (*p == '"') quoted = !quoted;
    if (quoted || (p != tail && !IsSpace(p[-1])) || IsSpace(*p)) continue;
    const char* end = WordEnd(p);
    if (end - p == 2 && p[0] == '-' && p[1] == '-') return;  // the program's own arguments follow
    if (!IsLanguageWord(p, end)) continue;
    const char* tag = end;
    while (IsSpace(*tag)) tag++;
    const char* tagEnd = WordEnd(tag);
    size_t length = (size_t)(tagEnd - tag);
    if (length >= LANGUAGE_OPTION_SIZE) length = LANGUAGE_OPTION_SIZE - 1;
    memcpy(state.languageOption, tag, length);
    state.languageOption[length] = 0;
    // The words and the spaces behind them go, and what follows moves up;
    // at the end, the spaces before them go too (AUTO's folder runs to the
    // end of the tail).
    while (IsSpace(*tagEnd)) tagEnd++;
    if (!*tagEnd)
      while (p > tail && IsSpace(p[-1])) p--;
    memmove(p, tagEnd, strlen(tagEnd) + 1);
    return;
  }
}

// ---- The choice -------------------------------------------------------------------

static bool SameTag(const BYTE* entry, const char* tag) {
  char stored[LANGUAGE_TAG_SIZE + 1];
  memcpy(stored, entry + LANGENT_TAG, LANGUAGE_TAG_SIZE);
  stored[LANGUAGE_TAG_SIZE] = 0;
  return lstrcmpiA(stored, tag) == 0;
}

static bool AnswersLanguage(const BYTE* entry, WORD uiLanguage) {
  for (int i = 0; i < LANGUAGE_ID_COUNT; i++) {
    WORD id = ReadLe16(entry + LANGENT_IDS + 2 * i);
    if (id == 0) continue;
    if (id == uiLanguage) return true;
    if ((id & ~PRIMARY_LANGUAGE_MASK) == 0 && id == (uiLanguage & PRIMARY_LANGUAGE_MASK)) return true;
  }
  return false;
}

int ChooseLanguage(const BYTE* entries, int count, const char* tag, WORD uiLanguage) {
  for (int i = 0; i < count; i++) {
    const BYTE* entry = entries + i * LANGUAGE_ENTRY_SIZE;
    if (tag[0] ? SameTag(entry, tag) : AnswersLanguage(entry, uiLanguage)) return i;
  }
  return -1;
}

// ---- The table --------------------------------------------------------------------

// True when every offset of the table lies behind its offsets and inside it.
static bool TableIsWhole(const BYTE* table, uint32_t size) {
  if (size < 2) return false;
  uint32_t count = ReadLe16(table);
  uint32_t textsStart = 2 + 2 * count;
  if (textsStart > size) return false;
  for (uint32_t i = 0; i < count; i++) {
    uint32_t at = ReadLe16(table + 2 + 2 * i);
    if (at != 0 && (at < textsStart || at >= size)) return false;
  }
  return table[size - 1] == 0;
}

// Where the process code page is not UTF-8, each text is converted in place
// (never longer: a character takes no more bytes in an ANSI code page than
// in UTF-8). False when a character has no place in that code page: the
// language is then not shown at all rather than half.
static bool ToAnsiInPlace(BYTE* table) {
  if (IsUtf8Process()) return true;
  char converted[CONVERTED_SIZE];
  uint32_t count = ReadLe16(table);
  for (uint32_t i = 0; i < count; i++) {
    uint32_t at = ReadLe16(table + 2 + 2 * i);
    if (at == 0) continue;
    char* text = (char*)table + at;
    BOOL replaced;
    if (!ToProcessCodePage(CP_UTF8, text, converted, CONVERTED_SIZE, &replaced) || replaced ||
        strlen(converted) > strlen(text))
      return false;
    lstrcpyA(text, converted);
  }
  return true;
}

static bool ReadAt(uint32_t offset, BYTE* into, uint32_t length) {
  return SeekArchiveFile(offset) && _lread(state.archiveFile, into, length) == length;
}

void LoadLanguage() {
  uint32_t block = sfxConfig.languagesOffset;
  uint32_t end = sfxConfig.archiveStart;
  if (block == 0 || block >= end) return;
  BYTE head[LANGUAGE_HEAD_LIMIT];
  uint32_t length = end - block;
  if (length > (uint32_t)LANGUAGE_HEAD_LIMIT) length = LANGUAGE_HEAD_LIMIT;
  if (length < LANGUAGE_HEAD_SIZE || !ReadAt(block, head, length)) return;
  int count = ReadLe16(head);
  int fits = (int)((length - LANGUAGE_HEAD_SIZE) / LANGUAGE_ENTRY_SIZE);
  if (count > fits) count = fits;
  // A tag the file does not carry leaves the choice to the interface language.
  WORD uiLanguage = GetUserDefaultUILanguage();
  int chosen = ChooseLanguage(head + LANGUAGE_HEAD_SIZE, count, state.languageOption, uiLanguage);
  if (chosen < 0 && state.languageOption[0]) chosen = ChooseLanguage(head + LANGUAGE_HEAD_SIZE, count, "", uiLanguage);
  if (chosen < 0) return;
  const BYTE* entry = head + LANGUAGE_HEAD_SIZE + chosen * LANGUAGE_ENTRY_SIZE;
  uint32_t offset = ReadLe32(entry + LANGENT_OFFSET);
  uint32_t size = ReadLe32(entry + LANGENT_SIZE);
  // Size 0 is English, whose table is the stub's own.
  if (size == 0 || size > LANGUAGE_TABLE_LIMIT || offset > end - block || size > end - block - offset) return;
  BYTE* table = (BYTE*)GlobalAlloc(GPTR, size);
  if (!table) return;
  if (!ReadAt(block + offset, table, size) || !TableIsWhole(table, size) || !ToAnsiInPlace(table)) {
    GlobalFree(table);
    return;
  }
  state.language = table;
  state.rightToLeft = (ReadLe16(entry + LANGENT_FLAGS) & LANGUAGE_RTL) != 0;
  state.languageCodePage = ReadLe16(entry + LANGENT_CODE_PAGE);
}

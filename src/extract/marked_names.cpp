// Entry names marked as UTF-8, and unmarked ones where the process code
// page is UTF-8.
//
// A name that the archive marks as UTF-8 (flag bit 11 in the local header,
// or a Unicode Path extra field, 0x7075, whose CRC-32 matches the name as
// stored) is converted as it is read, UTF-8 to UTF-16 to the process code
// page, by the system's own calls. An unmarked name was written in a legacy
// code page: where the process code page is legacy too it keeps its bytes,
// as it always has; where the process code page is UTF-8 it is converted
// from the system's legacy ANSI code page into UTF-8, so that it keeps its
// meaning. The converted name then meets the safe-name rule like any other,
// and is the one shown in messages and on the meter.
//
// In a legacy process code page, what the code page cannot show becomes '_',
// never anything the path code reads:
//   - no best-fit mapping (WC_NO_BEST_FIT_CHARS): without it Windows maps a
//     fullwidth solidus to '/', a fullwidth colon to ':', and in code page
//     932 the yen sign to '\' -- a separator made from a letter;
//   - a byte sequence that is not UTF-8 decodes to U+FFFD, which no ANSI
//     code page holds, so it becomes '_' too;
//   - in a double-byte code page a trail byte may be '\' (code page 932:
//     0x83 0x5C is katakana "so"). The path code finds separators byte by
//     byte, so such a character would be cut in two; it becomes '_'.
// In the UTF-8 process code page every character lands as stored; only
// bytes that are not UTF-8 become '_' (UTF-8 puts no byte below 0x80 inside
// a character, so look-alikes stay characters and never become separators).
// The run's final box says how many names were changed that way.
#include "extract/marked_names.h"

#include <string.h>

#include "codec/crc32.h"
#include "codec/zip_aes.h"
#include "extract/input_stream.h"
#include "extract/spanned.h"
#include "extract/text.h"
#include "extract/zip64.h"
#include "format/zip_records.h"
#include "services/fatal.h"
#include "services/messages.h"
#include "services/process_code_page.h"
#include "state/extract_state.h"

enum {
  UNICODE_PATH_ID = 0x7075,
  EXTRA_HEAD_SIZE = 4,         // id, data size
  UNICODE_PATH_HEAD_SIZE = 5,  // version (1), CRC-32 of the name as stored
};

BOOL ToProcessName(UINT from, const char* name, char* out) {
  BOOL replaced;
  if (!ToProcessCodePage(from, name, out, TARGET_SIZE, &replaced)) ShowFatal(Msg(MSG_NAME_TOO_LONG));
  char* to = out;
  for (const char* p = out; *p;) {
    const char* next = CharNextA(p);
    if (next - p == 2 && p[1] == '\\') {
      *to++ = '_';
      replaced = TRUE;
      p = next;
    }
    while (p < next) *to++ = *p++;
  }
  *to = 0;
  return replaced;
}

// Reads the extra field; TRUE when it holds a Unicode Path field (version 1)
// that belongs to the name in targetPath (nameLength bytes), whose UTF-8 name
// is then in utf8. An AES field (0x9901) on the way is kept in
// state.entryAes, the first ZIP64 field (0x0001) in state.zip64Values. A
// field that claims more than the extra field holds ends the search.
static BOOL ReadUnicodePath(UINT nameLength, UINT extraLength, char* utf8) {
  BOOL found = FALSE;
  while (extraLength >= EXTRA_HEAD_SIZE) {
    BYTE head[EXTRA_HEAD_SIZE + UNICODE_PATH_HEAD_SIZE];
    if (ReadArchive(head, EXTRA_HEAD_SIZE) != EXTRA_HEAD_SIZE) return FALSE;
    extraLength -= EXTRA_HEAD_SIZE;
    UINT size = ReadLe16(head + 2);
    if (size > extraLength) break;  // a field cut short: the rest is skipped
    extraLength -= size;
    if (!found && ReadLe16(head) == UNICODE_PATH_ID && size > UNICODE_PATH_HEAD_SIZE &&
        size - UNICODE_PATH_HEAD_SIZE <= MAX_NAME_LENGTH) {
      if (ReadArchive(head + EXTRA_HEAD_SIZE, UNICODE_PATH_HEAD_SIZE) != UNICODE_PATH_HEAD_SIZE) return FALSE;
      size -= UNICODE_PATH_HEAD_SIZE;
      ReadName(size, utf8);
      state.crc = 0xFFFFFFFFu;
      UpdateCrc32((const BYTE*)state.targetPath, nameLength);
      found = head[EXTRA_HEAD_SIZE] == 1 && ~state.crc == ReadLe32(head + EXTRA_HEAD_SIZE + 1) && strlen(utf8) == size;
      size = 0;
    } else if (ReadLe16(head) == AES_EXTRA_ID && size == AES_EXTRA_SIZE) {
      BYTE field[AES_EXTRA_SIZE];
      if (ReadArchive(field, AES_EXTRA_SIZE) != AES_EXTRA_SIZE) return FALSE;
      ParseAesField(field, AES_EXTRA_SIZE, &state.entryAes);
      size = 0;
    } else if (ReadLe16(head) == ZIP64_EXTRA_ID && !state.entryZip64) {
      size = TakeZip64Field(size);
    }
    SkipArchiveBytes(size);
  }
  SkipArchiveBytes(extraLength);
  return found;
}

size_t TakeEntryName(UINT flags, UINT nameLength, UINT extraLength) {
  char* utf8 = state.workPath;
  BOOL marked = ReadUnicodePath(nameLength, extraLength, utf8);
  if (flags & FLAG_UTF8_NAME) {
    CopyText(utf8, state.targetPath);
    marked = TRUE;
  }
  // A name with a NUL inside stays as stored, for the safe-name rule to refuse.
  if (strlen(state.targetPath) != nameLength) return nameLength;
  UINT from = CP_UTF8;
  if (!marked) {
    if (!IsUtf8Process()) return nameLength;
    from = LegacyCodePage();
    CopyText(utf8, state.targetPath);
  }
  if (ToProcessName(from, utf8, state.targetPath)) state.namesRenamed++;
  return strlen(state.targetPath);
}

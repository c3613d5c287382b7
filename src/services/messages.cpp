// Msg(n): the indexed texts of the message table, which start-up inflates
// into state.messages (startup/resources.cpp), or the chosen language's
// (startup/language.cpp).
#ifndef _WIN32
// First: the function LanguageText of messages.h hides the type of the same
// name that this header uses.
#include "resources/language_data.h"
#endif
#include "services/messages.h"

#include <stdarg.h>

#include "format/byte_order.h"
#include "resources/language_ids.h"
#include "resources/resource_block.h"
#include "services/process_code_page.h"
#include "state/extract_state.h"

enum { WSPRINTF_OUTPUT_SIZE = 1025 };

const char* LanguageText(int id) {
  const BYTE* table = state.language;
  if (!table || id >= ReadLe16(table)) return nullptr;
  uint16_t at = ReadLe16(table + 2 + 2 * id);
  return at ? (const char*)table + at : nullptr;
}

// Where the English of a text shown by name starts in the loaded block.
static const char* EnglishNamedText(int id) {
  return (const char*)state.messages + state.messageOffsets[MSG_PASSWORD_TEMPLATE + 1 + id - FIRST_NAMED_TEXT];
}

int FormatText(char* out, size_t size, const char* format, ...) {
  char whole[WSPRINTF_OUTPUT_SIZE];  // the most wsprintfA writes, and the NUL
  va_list args;
  va_start(args, format);
  wvsprintfA(whole, format, args);
  va_end(args);
  CopyBounded(out, size, whole);
  return lstrlenA(out);
}

UINT LanguageBoxStyle() { return state.rightToLeft ? MB_RTLREADING | MB_RIGHT : 0; }

#ifdef _WIN32
const char* Msg(int n) {
  // The template behind the texts is no text: no language replaces it.
  const char* text = n < TEMPLATE_ENTRY ? LanguageText(n) : nullptr;
  return text ? text : (const char*)state.messages + state.messageOffsets[n];
}

const char* Text(int id) {
  const char* text = LanguageText(id);
  return text ? text : EnglishNamedText(id);
}
#else
#include "resources/message_texts.h"

// Natively, before the table is loaded, the texts come straight from
// message_texts.h, so that a unit test of a single routine need not inflate
// the table first. Once loaded, the table is what Msg serves, as in the stub.
const char* Msg(int n) {
  const char* text = n < TEMPLATE_ENTRY ? LanguageText(n) : nullptr;
  if (text) return text;
  if (state.messages) return (const char*)state.messages + state.messageOffsets[n];
  return n < MESSAGE_COUNT ? kMessageTexts[n] : "";
}

// Before the table is loaded, the English comes from the builder's copy of
// the texts (resources/language_data.h).
const char* Text(int id) {
  const char* text = LanguageText(id);
  if (text) return text;
  if (state.messages) return EnglishNamedText(id);
  for (size_t i = 0; i < kEnglishTextCount; i++)
    if (kEnglishTexts[i].index == id) return kEnglishTexts[i].text;
  return "";
}
#endif

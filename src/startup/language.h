// The user's language: which table of the file's language block the texts
// come from (format/language_block.h), chosen once at start-up.
#pragma once

#include <stdint.h>

#include "platform/platform.h"

enum { LANGUAGE_OPTION_SIZE = 8 };  // a tag and its NUL

// Cuts the words "-lang TAG" (or "/lang", any case) out of the command
// line, wherever they stand before a "--" separator and outside quotes, and
// keeps TAG (cut to fit) in state.languageOption: the rest of the command
// line then means what it always meant. A "-lang" without a tag is cut too.
void TakeLanguageOption(char* tail);

// The entry of the block's count entries (entries: count * 28 bytes) for
// the tag (any case) or, without one, for the user interface language
// uiLanguage: an id of the entry equal to it, or a primary language alone
// (sublanguage 0) equal to its primary language. -1: none, English stays.
int ChooseLanguage(const BYTE* entries, int count, const char* tag, WORD uiLanguage);

// Reads the table of the language -lang asked for (else, or where the file
// lacks it, of the interface language) from the file into state.language,
// converted to the process code page, and sets state.rightToLeft and
// state.languageCodePage. A file without a block, a language it lacks, a
// table that is not whole, or texts the process code page cannot show
// leave English. Needs the file open (after ReadHeaderText).
void LoadLanguage();

// The message table: indexed user texts and the main dialog template, a
// service every subsystem uses. Start-up loads it (startup/resources.h).
#pragma once

#include "platform/platform.h"
#include "resources/message_ids.h"  // MessageId: the names of the texts

// Entry n of the table (0..51: texts; 52 and 53: the main and the password
// dialog templates). Callers pass a MessageId; the index is not range-tested.
const char* Msg(int n);

// The chosen language's text id (a MessageId, or a LanguageTextId of
// resources/language_ids.h), or null where the file speaks English or the
// language has no text for it.
const char* LanguageText(int id);

// A text shown by name (a LanguageTextId from FIRST_NAMED_TEXT on, whose
// English is resources/message_texts.h's kNameText): the language's where
// it has one, else the English of the resource block.
const char* Text(int id);

// wsprintfA into out (size bytes), cut on a whole character where the text
// would not fit: a translation runs longer than the English that the
// buffers were sized for. Returns the length written.
int FormatText(char* out, size_t size, const char* format, ...);

// What a message box adds to its type for the language: right-to-left
// reading, right-aligned, for Arabic and Hebrew; else nothing.
UINT LanguageBoxStyle();

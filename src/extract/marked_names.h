// Entry names turned into the process code page as they are read: see
// marked_names.cpp.
#pragma once

#include <stddef.h>

#include "platform/platform.h"

// The general-purpose flag that marks an entry's name (and comment) as UTF-8.
enum { FLAG_UTF8_NAME = 0x800 };

// Converts the name (at most MAX_NAME_LENGTH bytes), written in code page
// from, into the process code page in out (TARGET_SIZE bytes). A character
// that the code page cannot show becomes '_', and so do bytes that are no
// character of from, and a double-byte character whose trail byte is '\'.
// Returns TRUE when any character was replaced that way. Into a legacy code
// page the name never grows; into UTF-8 from a legacy one it may, and a
// name that no longer fits ends the run with the name-too-long box.
BOOL ToProcessName(UINT from, const char* name, char* out);

// After the local header's name has been read into targetPath: reads (or
// skips) the extra field of extraLength bytes, and when the name is marked
// as UTF-8 (flag bit 11, or a Unicode Path field whose CRC-32 matches the
// name as stored), or where the process code page is UTF-8, puts it into
// targetPath in the process code page, counting a name with replaced
// characters in namesRenamed. Returns the length that the
// safe-name rule is to find: nameLength for a name left as stored.
size_t TakeEntryName(UINT flags, UINT nameLength, UINT extraLength);

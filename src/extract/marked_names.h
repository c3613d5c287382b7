// Entry names marked as UTF-8, turned into the ANSI code page as they are
// read: see marked_names.cpp.
#pragma once

#include <stddef.h>

#include "platform/platform.h"

// The general-purpose flag that marks an entry's name (and comment) as UTF-8.
enum { FLAG_UTF8_NAME = 0x800 };

// Converts the UTF-8 name utf8 (at most MAX_NAME_LENGTH bytes) into the
// ANSI code page in out (TARGET_SIZE bytes; never longer than utf8). A
// character that the code page cannot show becomes '_', and so does a
// double-byte character whose trail byte is '\'. Returns TRUE when any
// character was replaced that way.
BOOL ToAnsiName(const char* utf8, char* out);

// After the local header's name has been read into targetPath: reads (or
// skips) the extra field of extraLength bytes, and when the name is marked
// as UTF-8 (flag bit 11, or a Unicode Path field whose CRC-32 matches the
// name as stored) puts it into targetPath in the ANSI code page, counting a
// name with replaced characters in namesRenamed. Returns the length that the
// safe-name rule is to find: nameLength for a name left as stored.
size_t TakeEntryName(UINT flags, UINT nameLength, UINT extraLength);

// Small path helpers shared by several subsystems. Both '\' and '/' count
// as separators when a path is taken apart; built paths use '\'.
#pragma once

#include "platform/platform.h"

// The part of path after its last separator (scanning back to the second
// character): the whole path when it has none, or only a leading one.
char* FileNamePart(char* path);
const char* FileNamePart(const char* path);
// Appends '\' to a non-empty path that does not end in '\' or '/'.
void AppendBackslash(char* path);
inline bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

// String helpers of start-up that never write past their buffers.
#pragma once

#include <stddef.h>

// Copies src into dst, a buffer of size bytes (size >= 1), cutting it where
// the next whole character (single- or double-byte in a legacy code page,
// up to four bytes in UTF-8)
// would leave no room for the NUL. dst is always NUL-terminated.
void CopyBounded(char* dst, size_t size, const char* src);

// True when text begins with every character of prefix.
bool StartsWith(const char* text, const char* prefix);

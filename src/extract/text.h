// String copies for the stub, which links no C library: the compiler's own
// strlen and memcpy (both in the stub's mini C runtime) do the work.
#pragma once

#include <string.h>

// Copies src with its NUL into dst; dst must hold strlen(src) + 1 bytes.
inline void CopyText(char* dst, const char* src) { memcpy(dst, src, strlen(src) + 1); }
// Appends src to the string in dst; dst must hold both and the NUL.
inline void AppendText(char* dst, const char* src) { CopyText(dst + strlen(dst), src); }

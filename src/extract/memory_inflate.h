// Inflating a raw deflate stream from memory into memory.
#pragma once

#include "platform/platform.h"

// The in-memory decompression protocol: inflates packedSize bytes of raw
// deflate at packed into out, which must hold what the stream yields. Used
// for the resource block and the password dialog template. The result is
// Inflate's (0 for success).
int InflateIntoMemory(const BYTE* packed, int32_t packedSize, BYTE* out);

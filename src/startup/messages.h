// The message table: indexed user texts and the main dialog template.
#pragma once

#include "platform/platform.h"

// Entry n of the table (0..51: texts; 52: the main dialog template). Callers
// pass constants; the index is not range-tested.
const char* Msg(int n);

// Inflates the resource block into state.messages (texts converted from the
// OEM to the ANSI code page). Needs SlideWindow. Failures are
// ShowHeaderCorrupt.
void LoadResources();

// LoadResources over another raw deflate stream (tests point it at crafted
// streams): inflated data that reaches the two guard bytes behind the 5617
// bytes meant for it is ShowHeaderCorrupt.
void LoadResourcesFrom(const BYTE* packed, int32_t packedSize);

// The in-memory decompression protocol: inflates packedSize bytes of raw
// deflate at packed into out, which must hold what the stream yields. Used
// for the resource block and the password dialog template.
void InflateIntoMemory(const BYTE* packed, int32_t packedSize, BYTE* out);

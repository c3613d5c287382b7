// Loading the message table at start-up.
#pragma once

#include "platform/platform.h"

// Inflates the resource block into state.messages (texts converted from the
// OEM to the ANSI code page). Needs SlideWindow. Failures are
// ShowHeaderCorrupt.
void LoadResources();

// LoadResources over another raw deflate stream (tests point it at crafted
// streams): inflated data that reaches the two guard bytes behind the 5617
// bytes meant for it is ShowHeaderCorrupt.
void LoadResourcesFrom(const BYTE* packed, int32_t packedSize);

// Removing the private folder of a --temp file.
#pragma once

#include "platform/platform.h"

// Removes folder and everything in it. A link or junction inside it is
// removed itself; what it points at is never entered nor changed.
void RemovePrivateFolder(const char* folder);

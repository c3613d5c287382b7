// String helpers of start-up that never write past their buffers.
#pragma once

#include <stddef.h>

#include "services/process_code_page.h"

// CopyBounded: services/process_code_page.h.

// True when text begins with every character of prefix.
bool StartsWith(const char* text, const char* prefix);

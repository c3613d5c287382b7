// Long names and paths as boxes and the meter show them.
#pragma once

#include <stddef.h>

// Copies text into out (size bytes, at least 8). Text that does not fit is
// shortened in the middle: its start, "...", and its end, cut between
// characters of the process code page, so that both the folder and the file's
// name stay visible and the result always fits.
void ShortenMiddle(char* out, size_t size, const char* text);

// The message table: indexed user texts and the main dialog template.
#pragma once

// Entry n of the table (0..51: texts; 52: the main dialog template). Callers
// pass constants; the index is not range-tested.
const char* Msg(int n);

// Inflates the resource block into state.messages (texts converted from the
// OEM to the ANSI code page). Failures are ShowHeaderCorrupt.
void LoadResources();

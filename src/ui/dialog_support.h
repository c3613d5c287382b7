// Small steps that the main dialog and the password dialog share.
#pragma once

#include "platform/platform.h"

// Moves window to the centre of the screen, on top of the Z order, without
// resizing or activating it.
void CentreOnScreen(HWND window);

// Sends target WM_SETFONT with the double-byte font (redraw set) when the
// code page needs that font and it exists; a null target is left alone.
void ApplyDbcsFont(HWND target);

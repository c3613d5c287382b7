// Small steps that the main dialog and the password dialog share.
#pragma once

#include "platform/platform.h"

// Moves window to the centre of the screen, on top of the Z order, without
// resizing or activating it.
void CentreOnScreen(HWND window);

// The screen's dots per inch, as the system gives them to a program that
// declares itself aware of them (96 at 100 %, 144 at 150 %, 192 at 200 %):
// the size in pixels of everything the program draws itself follows it.
int ScreenDotsPerInch();

// A length given in pixels at 96 dots per inch, for a screen of
// dotsPerInch (truncated toward zero).
int PixelsAtDpi(int pixelsAt96, int dotsPerInch);

// Sends target WM_SETFONT with the double-byte font (redraw set) when the
// code page needs that font and it exists; a null target is left alone.
void ApplyDbcsFont(HWND target);

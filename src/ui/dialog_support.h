// Small steps that the main dialog and the password dialog share.
#pragma once

#include <stdint.h>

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

// Gives the dialog the chosen language's texts: texts holds count pairs of
// a control id (0: the dialog's caption) and a text id. Where the language
// needs the double-byte font, each control named gets it too. For English,
// or a text the language lacks, the template's text stays.
void TranslateDialog(HWND dialog, const uint16_t (*texts)[2], int count);

// The width in pixels that the control's text takes in the control's font
// (the '&' of an access key counted as a letter: a little room to spare).
int TextWidth(HWND control);

// Sets WS_EX_LAYOUTRTL in an in-memory dialog template where the language
// reads right to left: Windows then mirrors the dialog and every control in
// it, the meter included.
void MirrorTemplate(void* dialogTemplate);

// The control's rectangle in its dialog's client area.
RECT ControlRect(HWND dialog, HWND control);

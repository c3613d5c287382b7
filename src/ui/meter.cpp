// The progress meter: a bar filled in proportion to a position within a
// range, with the progress text ("Unzipping <name>") centred across it and
// its colours inverted over the filled part.
//
// The range and the position live in the control's two window words. The
// control repaints at once whenever either is set, and erases nothing: the
// paint covers every pixel of the client area itself.
//
// GDI keeps the system's legacy code page even where the process code page
// is UTF-8, so there every text drawn or measured goes to GDI's W calls as
// UTF-16; an A call would show the UTF-8 bytes as the legacy code page reads
// them.
#include <string.h>

#include "extract/text.h"
#include "services/process_code_page.h"
#include "ui/dialog_rules.h"
#include "ui/dialog_support.h"
#include "ui/run_view.h"
#include "ui/ui.h"

static const char kMeterClass[] = "Meter";

enum {
  RANGE_WORD = 0,  // window word offsets
  POSITION_WORD = 2,
  METER_WORDS_SIZE = 4,
  METER_POINTS = 6,  // the meter font's size
  POINTS_PER_INCH = 72,
  SHIFTJIS_CHARSET_VALUE = 128,
};

// A new 6-point font for one paint, or null.
static HFONT CreateMeterFont() {
  LOGFONTA font;
  memset(&font, 0, sizeof font);
  font.lfHeight = ScreenDotsPerInch() * -METER_POINTS / POINTS_PER_INCH;
  font.lfCharSet = SHIFTJIS_CHARSET_VALUE;
  CopyText(font.lfFaceName, "MS Sans Serif");
  return CreateFontIndirectA(&font);
}

// Draws text at (x, y) clipped to part, over a background of the first
// system colour in the second.
static void DrawPart(HDC dc, const RECT* part, int x, int y, const char* text, int back, int fore) {
  SetBkColor(dc, GetSysColor(back));
  SetTextColor(dc, GetSysColor(fore));
  UINT options = ETO_OPAQUE | ETO_CLIPPED;
  if (IsUtf8Process()) {
    WCHAR wide[UNZIPPING_TEXT_SIZE];
    int units = MultiByteToWideChar(CP_UTF8, 0, text, (int)strlen(text), wide, UNZIPPING_TEXT_SIZE);
    ExtTextOutW(dc, x, y, options, part, wide, (UINT)units, nullptr);
  } else {
    ExtTextOutA(dc, x, y, options, part, text, (int)strlen(text), nullptr);
  }
}

// The size of a letter in the selected font.
static bool MeasureLetter(HDC dc, SIZE* letter) {
  static const WCHAR kWideLetter[] = {'X', 0};
  if (IsUtf8Process()) return GetTextExtentPoint32W(dc, kWideLetter, 1, letter) != 0;
  return GetTextExtentPoint32A(dc, "X", 1, letter) != 0;
}

static void PaintMeter(HWND meter) {
  uint16_t range = (uint16_t)GetWindowWord(meter, RANGE_WORD);
  uint16_t position = (uint16_t)GetWindowWord(meter, POSITION_WORD);
  // The text buffer takes the longest progress text (a 200-byte entry name).
  char text[UNZIPPING_TEXT_SIZE];
  FormatUnzippingText(text);

  PAINTSTRUCT paint;
  HDC dc = BeginPaint(meter, &paint);
  HFONT font = CreateMeterFont();
  HGDIOBJ kept = font ? SelectObject(dc, font) : nullptr;
  SetTextAlign(dc, TA_CENTER | TA_TOP);

  RECT client;
  GetClientRect(meter, &client);
  int32_t filled = MeterFilledWidth(client.right, position, range);
  RECT filledPart = {0, 0, filled, client.bottom};
  RECT rest = {filled, 0, client.right, client.bottom};
  SIZE letter;
  bool measured = MeasureLetter(dc, &letter);
  int x = client.right / 2;
  int y = measured ? (client.bottom - letter.cy) >> 2 : 0;
  if (measured) DrawPart(dc, &filledPart, x, y, text, COLOR_HIGHLIGHT, COLOR_HIGHLIGHTTEXT);
  DrawPart(dc, &rest, x, y, text, COLOR_HIGHLIGHTTEXT, COLOR_HIGHLIGHT);

  if (font) DeleteObject(SelectObject(dc, kept));
  EndPaint(meter, &paint);
}

// Stores a window word and draws the new state before returning.
static void SetMeterWord(HWND meter, int offset, WPARAM value) {
  SetWindowWord(meter, offset, (WORD)value);
  InvalidateRect(meter, nullptr, FALSE);
  UpdateWindow(meter);
}

static LRESULT CALLBACK MeterProc(HWND meter, UINT message, WPARAM wParam, LPARAM lParam) {
  switch ((WORD)message) {
    case WM_CREATE:
      SendMessageA(meter, METER_SETRANGE, 100, 0);
      SendMessageA(meter, METER_SETPOS, 50, 0);
      return 0;
    case WM_PAINT:
      PaintMeter(meter);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case METER_SETRANGE:
      SetMeterWord(meter, RANGE_WORD, wParam);
      return 0;
    case METER_GETRANGE:
      return (WORD)GetWindowWord(meter, RANGE_WORD);
    case METER_SETPOS:
      SetMeterWord(meter, POSITION_WORD, wParam);
      return 0;
    case METER_GETPOS:
      return (WORD)GetWindowWord(meter, POSITION_WORD);
  }
  return DefWindowProcA(meter, message, wParam, lParam);
}

BOOL RegisterMeterClass(HINSTANCE instance) {
  WNDCLASSA meterClass;
  memset(&meterClass, 0, sizeof meterClass);
  meterClass.style = CS_VREDRAW | CS_HREDRAW;
  meterClass.lpfnWndProc = MeterProc;
  meterClass.cbWndExtra = METER_WORDS_SIZE;
  meterClass.hInstance = instance;
  meterClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  meterClass.lpszClassName = kMeterClass;
  return RegisterClassA(&meterClass);
}

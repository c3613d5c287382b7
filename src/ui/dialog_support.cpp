// Small steps that the main dialog and the password dialog share.
#include "ui/dialog_support.h"

#include "services/messages.h"
#include "services/process_code_page.h"
#include "state/extract_state.h"

void CentreOnScreen(HWND window) {
  RECT box;
  GetWindowRect(window, &box);
  // Half the leftover screen width: a 600-pixel window on a 1920-pixel screen lands at x = 660; a
  // window wider than the screen gets a negative offset.
  int x = (GetSystemMetrics(SM_CXSCREEN) - (box.right - box.left)) / 2;
  int y = (GetSystemMetrics(SM_CYSCREEN) - (box.bottom - box.top)) / 2;
  SetWindowPos(window, HWND_TOP, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
}

int ScreenDotsPerInch() {
  HDC display = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  int dotsPerInch = GetDeviceCaps(display, LOGPIXELSY);
  DeleteDC(display);
  return dotsPerInch;
}

// Integer arithmetic, multiplied first: 10 pixels at 144 dpi gives 1440 / 96 = 15, and 7 at 120
// gives 840 / 96 = 8.
int PixelsAtDpi(int pixelsAt96, int dotsPerInch) { return pixelsAt96 * dotsPerInch / 96; }

void ApplyDbcsFont(HWND target) {
  if (target && state.useDbcsFont && state.dbcsFont) SendMessageA(target, WM_SETFONT, (WPARAM)state.dbcsFont, TRUE);
}

void TranslateDialog(HWND dialog, const uint16_t (*texts)[2], int count) {
  for (int i = 0; i < count; i++) {
    const char* text = LanguageText(texts[i][1]);
    if (!text) continue;
    // A control id of 0 stands for the dialog itself, whose caption takes the text but not the
    // font.
    HWND control = texts[i][0] ? GetDlgItem(dialog, texts[i][0]) : dialog;
    SetWindowTextA(control, text);
    if (control != dialog) ApplyDbcsFont(control);
  }
}

int TextWidth(HWND control) {
  char text[MESSAGE_SIZE];
  int length = GetWindowTextA(control, text, MESSAGE_SIZE);
  HDC dc = GetDC(control);
  // The control's font goes into the DC so the measure matches what the control draws; the old
  // object is put back before the DC is released.
  HGDIOBJ kept = SelectObject(dc, (HGDIOBJ)SendMessageA(control, WM_GETFONT, 0, 0));
  SIZE size = {0, 0};
  // GDI keeps the legacy code page where the process's is UTF-8 (meter.cpp).
  if (IsUtf8Process()) {
    WCHAR wide[MESSAGE_SIZE];
    int units = MultiByteToWideChar(CP_UTF8, 0, text, length, wide, MESSAGE_SIZE);
    GetTextExtentPoint32W(dc, wide, units, &size);
  } else {
    GetTextExtentPoint32A(dc, text, length, &size);
  }
  SelectObject(dc, kept);
  ReleaseDC(control, dc);
  return size.cx;
}

void MirrorTemplate(void* dialogTemplate) {
  // DLGTEMPLATE: the style, then the extended style.
  if (state.rightToLeft) ((DWORD*)dialogTemplate)[1] |= WS_EX_LAYOUTRTL;
}

RECT ControlRect(HWND dialog, HWND control) {
  RECT box;
  GetWindowRect(control, &box);
  // Both corners are mapped, turning screen coordinates into the dialog's client coordinates.
  MapWindowPoints(nullptr, dialog, (POINT*)&box, 2);
  return box;
}

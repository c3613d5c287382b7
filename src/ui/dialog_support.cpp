// Small steps that the main dialog and the password dialog share.
#include "ui/dialog_support.h"

#include "state/extract_state.h"

void CentreOnScreen(HWND window) {
  RECT box;
  GetWindowRect(window, &box);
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

int PixelsAtDpi(int pixelsAt96, int dotsPerInch) { return pixelsAt96 * dotsPerInch / 96; }

void ApplyDbcsFont(HWND target) {
  if (target && state.useDbcsFont && state.dbcsFont) SendMessageA(target, WM_SETFONT, (WPARAM)state.dbcsFont, TRUE);
}

// The progress meter's window class. Interim form: a plain window that the
// system paints; the meter's own drawing and messages come later.
#include "ui/ui.h"

static const char kMeterClass[] = "Meter";

static LRESULT CALLBACK MeterProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

BOOL RegisterMeterClass(HINSTANCE instance) {
  WNDCLASSA meterClass;
  memset(&meterClass, 0, sizeof meterClass);
  meterClass.lpfnWndProc = MeterProc;
  meterClass.hInstance = instance;
  meterClass.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
  meterClass.lpszClassName = kMeterClass;
  return RegisterClassA(&meterClass) != 0;
}

// Native stand-ins for the user interface. There are no windows natively: the
// main dialog is played by whoever set the dialog hook of the platform layer
// (the native runner, or a test), which ignores this procedure.
#include "ui/ui.h"

BOOL RegisterMeterClass(HINSTANCE) { return TRUE; }

INT_PTR CALLBACK MainDialogProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

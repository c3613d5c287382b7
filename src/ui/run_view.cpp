// The dialog's side of a run: the pump, the meter and the status line.
//
// A run tells the view of every block written, every progress step and every
// entry that starts; the view decides when the window system hears of it.
// Each trip through the window system costs far more than a block of data
// (under Wine, a look at an empty queue even yields the processor), so the
// view works on the clock instead of on every block:
//
//   - the pump runs when PUMP_INTERVAL has passed since it last ran, and once
//     more at the end of the walk if a block was written since; a click on
//     the dialog is met at the first pump after it, and a confirmed abort
//     ends the run after the block in hand;
//   - a progress step and a new status text are noted at once and painted at
//     the first block after REPAINT_INTERVAL has passed since the last paint
//     (one paint may show several steps), and at once before any box covers
//     the dialog (ShowRunStateNow), so that what shows is always the last
//     state;
//   - the wait cursor is set once per pump that took mouse messages, after
//     the last of them, not once per message.
#include "ui/run_view.h"

#include <string.h>

#include "extract/path_parts.h"
#include "format/sfx_config.h"
#include "services/fatal.h"
#include "services/messages.h"
#include "services/shown_names.h"
#include "state/extract_state.h"

// The view of the run in progress; BeginRunView sets it up afresh.
static struct {
  DWORD lastPump;         // the clock when the pump last ran (or the run started)
  DWORD lastPaint;        // the clock at the last paint (or the run's start)
  BOOL pumpOwed;          // a block was written since the pump last ran
  BOOL meterDue;          // a progress step that the screen does not show yet
  BOOL statusDue;         // statusText is not on the status line yet
  uint16_t meterPercent;  // the percentage of the last progress step
  // The last "Unzipping" text: on the status line, or soon to be.
  char statusText[UNZIPPING_TEXT_SIZE];
} view;

// ---- Progress percentage -----------------------------------------------------------

// n / d for a 64-bit n and a nonzero 32-bit d, keeping the low 32 bits of
// the quotient. Bit by bit, so that the stub needs no 64-bit division from
// the compiler's support library.
static uint32_t DivideWide(uint64_t n, uint32_t d) {
  uint64_t rest = 0;
  uint32_t quotient = 0;
  for (int bit = 63; bit >= 0; --bit) {
    rest = (rest << 1) | ((n >> bit) & 1);
    quotient <<= 1;
    if (rest >= d) {
      rest -= d;
      quotient |= 1;
    }
  }
  return quotient;
}

uint16_t ProgressPercent() {
  // A total of 0 gives no percentage: the division is not made.
  uint64_t total = ConfigTotalSize();
  if (total == 0) return 0;
  // A total of 4 GiB or more is scaled down with the count until it fits
  // the 32-bit divisor; the percentage loses nothing that it shows. The count
  // times 100 overflows only past 2^57 bytes.
  uint64_t done = state.bytesDone;
  while (total > 0xFFFFFFFFu) {
    total >>= 1;
    done >>= 1;
  }
  return (uint16_t)DivideWide(done * 100, (uint32_t)total);
}

// A long name is shortened in the middle, so that its start and its
// extension both show on the line.
void FormatUnzippingText(char* buffer) {
  char name[STATUS_NAME_SIZE];
  ShortenMiddle(name, STATUS_NAME_SIZE, FileNamePart(state.displayName));
  FormatText(buffer, UNZIPPING_TEXT_SIZE, Msg(MSG_UNZIPPING), name);
}

// ---- Painting ------------------------------------------------------------------------

// Puts what is due on the screen now: the status text (while the status line
// shows) and whatever else of the dialog waits for paint, then the meter's
// position (while the meter shows). The meter paints itself at once, and
// last: the dialog's own paint covers the strip it shares with the status
// line.
static void PaintRunState() {
  if (view.statusDue && !state.meterShown) {
    SetDlgItemTextA(state.mainWindow, STATUS_ID, view.statusText);
    InvalidateRect(GetDlgItem(state.mainWindow, STATUS_ID), nullptr, FALSE);
  }
  UpdateWindow(state.mainWindow);
  if (view.meterDue && state.meterShown)
    SendDlgItemMessageA(state.mainWindow, METER_ID, METER_SETPOS, view.meterPercent, 0);
  view.statusDue = view.meterDue = FALSE;
}

void ShowRunStateNow() {
  if (state.extracting && state.mainWindow) PaintRunState();
}

void ShowMeterNow() {
  NoteProgressStep();
  PaintRunState();
}

void ShowUnzippingStatus() {
  // While the meter shows, it paints the same text itself.
  if (state.meterShown) return;
  FormatUnzippingText(view.statusText);
  view.statusDue = TRUE;
}

void NoteProgressStep() {
  view.meterPercent = ProgressPercent();
  view.meterDue = TRUE;
}

// ---- The run's cadence -------------------------------------------------------------

void BeginRunView() {
  memset(&view, 0, sizeof view);
  view.lastPump = view.lastPaint = GetTickCount();
  SetRunStatePainter(ShowRunStateNow);
  if (!state.silent) SetCursor(state.waitCursor);
}

void EndRunView() {
  if (!state.silent) SetCursor(state.arrowCursor);
}

BOOL UserAbortsAfterBlock() {
  // A silent run has no window to paint and no queue to pump: nothing to
  // abort it but an error.
  if (state.silent) return FALSE;
  DWORD now = GetTickCount();
  if ((view.meterDue || view.statusDue) && IntervalPassed(now, view.lastPaint, REPAINT_INTERVAL)) {
    view.lastPaint = now;
    PaintRunState();
  }
  view.pumpOwed = TRUE;
  if (!IntervalPassed(now, view.lastPump, PUMP_INTERVAL)) return FALSE;
  view.lastPump = now;
  view.pumpOwed = FALSE;
  return PumpMessages();
}

BOOL UserAbortsAtRunEnd() { return view.pumpOwed && PumpMessages(); }

// ---- The pump ------------------------------------------------------------------------

PumpAction ClassifyPumpMessage(UINT message, LPARAM lParam, BOOL onDialog) {
  switch (message) {
    case WM_SETCURSOR:
    case WM_NCMOUSEMOVE:
    case WM_MOUSEMOVE:
      return PUMP_WAIT_CURSOR;
    case WM_CHAR:
      if (!((uint32_t)lParam & 0x80000000u)) return PUMP_DROP;
      [[fallthrough]];
    case WM_VKEYTOITEM:
    case WM_KEYDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      return onDialog ? PUMP_ASK_ABORT : PUMP_DROP;
    default:
      return PUMP_DISPATCH;
  }
}

// The system puts up a window's class cursor whenever it takes a mouse
// message from the queue; the pump answers with the wait cursor once, after
// the last such message it took, rather than once per message.
BOOL PumpMessages() {
  MSG msg;
  BOOL mouseMoved = FALSE;
  PumpAction action = PUMP_DROP;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    BOOL onDialog = state.mainWindow && (msg.hwnd == state.mainWindow || GetParent(msg.hwnd) == state.mainWindow);
    action = ClassifyPumpMessage(msg.message, msg.lParam, onDialog);
    if (action == PUMP_ASK_ABORT) break;
    if (action == PUMP_WAIT_CURSOR) mouseMoved = TRUE;
    if (action == PUMP_DISPATCH) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  if (mouseMoved) SetCursor(state.waitCursor);
  if (action != PUMP_ASK_ABORT) return FALSE;
  ShowRunStateNow();
  return ShowBox(state.mainWindow, Msg(MSG_ASK_ABORT), kBoxTitle, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

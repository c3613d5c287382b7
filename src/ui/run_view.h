// The dialog's side of a run: the message pump, the progress meter's
// position and the status line while the extraction goes on. The run calls
// it through extract/run_view.h; these are the parts that the dialog, the
// meter, the native runner and the tests share.
#pragma once

#include "extract/run_view.h"

enum {
  METER_ID = 201,          // the progress meter control of the main dialog
  STATUS_ID = 109,         // the status line
  METER_SETRANGE = 0x400,  // the progress meter's messages
  METER_GETRANGE = 0x401,
  METER_SETPOS = 0x402,
  METER_GETPOS = 0x403,
  UNZIPPING_TEXT_SIZE = 292,
  // The most of a file's name that the status line shows (in bytes, the NUL
  // included): about what its width holds; a longer one is shortened in the
  // middle.
  STATUS_NAME_SIZE = 64,
  // The cadence of a run, in milliseconds of GetTickCount. The pump runs
  // when this much time has passed since it last ran: a click is answered
  // well within what the eye can tell, and an empty queue costs one look
  // per interval rather than one per block. On a clock that ticks every
  // 15.6 ms (Windows' default) it runs at every tick.
  PUMP_INTERVAL = 10,
  // The meter and the status line repaint at most this often (some 30
  // times a second), always showing the last state sooner or later.
  REPAINT_INTERVAL = 33,
};

// Writes Msg(MSG_UNZIPPING) with the file-name part of displayName into buffer
// (UNZIPPING_TEXT_SIZE bytes).
void FormatUnzippingText(char* buffer);
// bytesDone as a percentage of totalSize (0 when totalSize is 0).
uint16_t ProgressPercent();
// Drains the message queue; true when the user confirmed the abort question.
BOOL PumpMessages();

// The pump's decision for one message, kept apart so that it can be tested.
enum PumpAction {
  PUMP_WAIT_CURSOR,  // show the wait cursor; not dispatched
  PUMP_ASK_ABORT,    // a click or key on the dialog: ask "Abort unzip operation?"
  PUMP_DROP,         // not dispatched
  PUMP_DISPATCH,     // translate and dispatch
};
PumpAction ClassifyPumpMessage(UINT message, LPARAM lParam, BOOL onDialog);

// Whether interval milliseconds have passed from since to now on the
// 32-bit millisecond clock, which wraps after some 49.7 days.
inline bool IntervalPassed(DWORD now, DWORD since, DWORD interval) { return (DWORD)(now - since) >= interval; }

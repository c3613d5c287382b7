// What an extraction run shows the user and asks while it goes on: the
// seam between the extraction and the user interface. The extraction
// calls these; the dialog layer implements them (ui/run_view.cpp), the same
// way the decoders reach their output through codec/inflate_io.h.
//
// The view keeps its own cadence: it looks at the message queue and repaints
// on the clock (GetTickCount), not on every block, so that a run spends its
// time on its data rather than on trips through the window system.
#pragma once

#include "platform/platform.h"

// The run starts (the wait cursor; the cadence counts from now) and ends
// (the arrow again).
void BeginRunView();
void EndRunView();

// During a run, brings what the dialog shows of it (status line, meter) up
// to date at once, before a box covers it: the run repaints on a clock of its
// own. Outside a run it does nothing. The boxes of services/fatal.h reach it
// through SetRunStatePainter, which BeginRunView calls.
void ShowRunStateNow();

// An entry's data is about to be decoded: "Unzipping <name>" on the status
// line while the meter is hidden.
void ShowUnzippingStatus();

// bytesDone has reached a progress step: the meter will show its percentage.
void NoteProgressStep();
// Before a question: the meter shows the percentage of bytesDone at once.
void ShowMeterNow();

// After every block written (an entry's last block included): runs the
// message pump when it is due. True when the user has confirmed the abort
// question; the caller then ends the run after the block in hand.
BOOL UserAbortsAfterBlock();

// At the end of the walk: the pump that the last block written is still
// owed, if any. True when the user has confirmed the abort question.
BOOL UserAbortsAtRunEnd();

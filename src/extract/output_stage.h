// OutputStage: the 2048-byte block between the decoders and the output file,
// with progress, the CRC-32 of the entry and the abort check.
//
// Producers store a byte at stagePos, advance stagePos and stageCount, and
// call FlushOutput exactly when stageCount reaches 2048. In memoryMode a full
// block is neither checksummed nor written: stagePos runs on through the
// caller's memory.
#pragma once

#include "codec/inflate_io.h"
#include "platform/platform.h"

enum {
  METER_ID = 201,          // the progress meter control of the main dialog
  STATUS_ID = 109,         // the status line
  METER_SETRANGE = 0x400,  // the progress meter's messages
  METER_GETRANGE = 0x401,
  METER_SETPOS = 0x402,
  METER_GETPOS = 0x403,
  PROGRESS_STEP = 0x10000,  // bytes between two progress steps
  UNZIPPING_TEXT_SIZE = 292,
};

// FlushOutput, which empties a full stage, is declared with the decoders'
// boundary (codec/inflate_io.h).
// Checks the result of writing the stage and runs the message pump; a short
// write is Msg(MSG_WRITE_ERROR), a confirmed abort ends the run (code 2).
void CheckOutputWrite(UINT written);
// Drains the message queue; true when the user confirmed the abort question.
BOOL PumpMessages();
// Puts "Unzipping <name>" on the status line while the meter is hidden.
void ShowUnzippingStatus();
// Writes Msg(MSG_UNZIPPING) with the file-name part of displayName into buffer
// (UNZIPPING_TEXT_SIZE bytes).
void FormatUnzippingText(char* buffer);
// bytesDone as a percentage of totalSize (0 when totalSize is 0).
uint16_t ProgressPercent();
// Sends the meter the current percentage, invalidates it and updates the
// dialog (the progress step and the overwrite question share it).
void SendMeterProgress();

// The pump's decision for one message, kept apart so that it can be tested.
enum PumpAction {
  PUMP_WAIT_CURSOR,  // show the wait cursor; not dispatched
  PUMP_ASK_ABORT,    // a click or key on the dialog: ask "Abort unzip operation?"
  PUMP_DROP,         // not dispatched
  PUMP_DISPATCH,     // translate and dispatch
};
PumpAction ClassifyPumpMessage(UINT message, LPARAM lParam, BOOL onDialog);

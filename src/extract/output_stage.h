// OutputStage: the 2048-byte block between the decoders and the output file,
// with progress, the CRC-32 of the entry and the abort check.
//
// Producers store a byte at stagePos, advance stagePos and stageCount, and
// call FlushOutput exactly when stageCount reaches 2048. A producer that
// holds several whole blocks in a row of its own memory (the window, the
// read-ahead) while the stage is empty hands them on with HandOnBlocks
// instead: one write, and per block the same steps as FlushOutput's. In
// memoryMode a full block is neither checksummed nor written: stagePos runs
// on through the caller's memory.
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

// FlushOutput, which empties a full stage, and HandOnBlocks are declared with
// the decoders' boundary (codec/inflate_io.h).
// Writes the last, partial block of an entry from the stage (stageCount
// bytes, not counted as progress) and checks the write.
void WriteLastBlock();
// After a block's write: a block not written whole is Msg(MSG_WRITE_ERROR);
// then the message pump runs, and a confirmed abort ends the run (code 2).
void CheckOutputWrite(BOOL whole);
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

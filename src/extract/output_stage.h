// OutputStage: the 2048-byte block between the decoders and the output file,
// with the progress count, the CRC-32 of the entry and the abort check.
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
  PROGRESS_STEP = 0x10000,  // bytes between two progress steps
};

// FlushOutput, which empties a full stage, and HandOnBlocks are declared with
// the decoders' boundary (codec/inflate_io.h).
// Writes the last, partial block of an entry from the stage (stageCount
// bytes, not counted as progress) and checks the write.
void WriteLastBlock();
// After a block's write: a block not written whole is Msg(MSG_WRITE_ERROR);
// then the user interface may run its message pump (extract/run_view.h),
// and a confirmed abort ends the run (code 2).
void CheckOutputWrite(BOOL whole);

// Output staging, the progress count and the abort check.
#include "extract/output_stage.h"

#include <string.h>

#include "codec/crc32.h"
#include "extract/run_view.h"
#include "services/fatal.h"
#include "services/messages.h"
#include "state/extract_state.h"

int FlushOutput() {
  if (state.memoryMode) {
    state.stageCount = 0;
    return 0;
  }
  HandOnBlocks(state.OutputStage, 1);
  state.stagePos = state.OutputStage;
  state.stageCount = 0;
  return 0;
}

void HandOnBlocks(const BYTE* data, UINT blocks, UINT tail) {
  // One write for the run; then each block in turn as if it had been written
  // on its own: its progress step, its CRC, whether the write took all of
  // it, the abort check.
  const UINT whole = blocks * CHUNK_SIZE;
  UINT written = _lwrite(state.outputFile, (LPCSTR)data, whole + tail);
  if (written == (UINT)HFILE_ERROR) written = 0;
  for (UINT done = CHUNK_SIZE; done <= whole; done += CHUNK_SIZE, data += CHUNK_SIZE) {
    state.bytesDone += CHUNK_SIZE;
    if (state.bytesDone >= state.bytesAtLastMeter + PROGRESS_STEP) {
      state.bytesAtLastMeter = state.bytesDone;
      NoteProgressStep();
    }
    UpdateCrc32(data, CHUNK_SIZE);
    CheckOutputWrite(written >= done);
  }
  if (tail) {  // the last block, staged as written: WriteLastBlock checks it
    memcpy(state.stagePos, data, tail);
    state.stagePos += tail;
    state.stageCount = (int32_t)tail;
    state.stageWritten = TRUE;
    state.stageTaken = written > whole ? written - whole : 0;
  }
}

void WriteLastBlock() {
  UpdateCrc32(state.OutputStage, (uint32_t)state.stageCount);
  UINT written = state.stageWritten ? state.stageTaken
                                    : _lwrite(state.outputFile, (LPCSTR)state.OutputStage, (UINT)state.stageCount);
  state.stageWritten = FALSE;
  CheckOutputWrite(written == (UINT)state.stageCount);
}

void CheckOutputWrite(BOOL whole) {
  if (!whole) {
    FormatText(state.messageText, MESSAGE_SIZE, Msg(MSG_WRITE_ERROR), state.displayName);
    ShowFatalAs(EXIT_WRITE, state.messageText);
  }
  if (UserAbortsAfterBlock()) AbortExtraction(ABORT_FAILED);
}

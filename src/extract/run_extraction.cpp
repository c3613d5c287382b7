// RunExtraction: one extraction run under its own guard.
//
// The run guard takes over state.abortGuard for the length of the run; the
// start-up guard's context is saved on entry and put back on every way out,
// so that an abort after the run (or between runs) reaches start-up again.
#include "extract/run_extraction.h"

#include <string.h>

#include "codec/inflate.h"
#include "extract/input_stream.h"
#include "extract/run_view.h"
#include "extract/spanned.h"
#include "extract/walker.h"
#include "format/sfx_config.h"
#include "services/fatal.h"
#include "services/messages.h"
#include "state/extract_state.h"

// Puts archiveFile at the first record: disk 1 of a spanned set first; the
// archive start inside the executable unless the volumes are ZIP files, which
// are read from their offset 0.
static void OpenArchive() {
  BeginArchiveInput();
  if (state.spanned) PromptForDisk(1, state.volumesAreExe);
  if (state.spanned && !state.volumesAreExe) return;
  // The checked seek: a start of 2 GiB or more is refused, never passed as a
  // negative offset whose failure (-1) could equal the position asked for.
  if (!SeekArchiveFile(sfxConfig.archiveStart)) ShowFatal(Msg(MSG_IO_ERROR));
}

int RunExtraction() {
  AbortContext startupGuard;
  memcpy(startupGuard, state.abortGuard, sizeof startupGuard);
  BOOL startupGuardWasActive = state.runGuardActive;

  state.filesSkipped = 0;
  state.exitCode = EXIT_DONE;
  state.extracting = TRUE;
  state.runGuardActive = TRUE;
  volatile int code = 0;  // live across the guard's return: kept in memory
  if (ARM_GUARD(state.abortGuard) == 0) {
    BeginRunView();
    state.knownFolder[0] = 0;  // folders may have changed since the last run
    OpenArchive();
    WalkArchive();
    if (UserAbortsAtRunEnd()) AbortExtraction(ABORT_FAILED);
    if (state.filesSkipped) state.exitCode = EXIT_SKIPPED;
  } else {
    code = state.abortCode;
    ReleaseInflateTables();  // an abort inside a deflate block leaves its tables
    // The partly written file stays on disk as far as it got.
    if (state.outputFile) {
      _lclose(state.outputFile);
      state.outputFile = 0;
    }
  }
  EndRunView();
  state.extracting = FALSE;
  state.runGuardActive = startupGuardWasActive;
  memcpy(state.abortGuard, startupGuard, sizeof startupGuard);
  return code;
}

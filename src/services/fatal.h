// The single way the program fails: one message box, then a non-local exit
// to the guard in force. No error value travels back through the callers; a
// routine that meets a fatal condition calls one of these and never returns.
//
// Two guards share state.abortGuard: the start-up guard of SfxMain, in force
// at every moment outside a run, and the run guard of RunExtraction. The run
// guard hands its code back to RunExtraction's caller; the start-up guard ends
// the process with state.exitCode and no clean-up (EndAtStartupGuard).
#pragma once

#include "platform/platform.h"

// Abort codes.
enum {
  ABORT_CANCELLED = 1,  // Cancel at an overwrite question
  ABORT_FAILED = 2,     // every other abort
};

// The exit codes of the process, for the scripts that deploy a file. They
// stay clear of the codes that msiexec gives a meaning (13, 87, 120, 1259,
// 1601 to 1654, 1641, 3010, 3011), so that a file that runs an installer can
// pass the installer's code on. state.exitCode holds the code of the last
// outcome: a fatal box sets it, an abort without one is the user's.
enum ExitCode {
  EXIT_DONE = 0,         // every entry extracted (and the program run, if any, exited 0)
  EXIT_CANCELLED = 1,    // the user cancelled or aborted, or closed the dialog before a run
  EXIT_DAMAGED = 2,      // a damaged or unreadable file (the self-extractor or its archive)
  EXIT_WRITE = 3,        // a file or folder could not be written, or the folder was refused
  EXIT_PASSWORD = 4,     // a wrong or missing password
  EXIT_NOT_STARTED = 5,  // the program to run after extraction could not be started
  EXIT_SKIPPED = 6,      // the run completed, but existing files were kept (not overwritten)
  EXIT_NO_MEMORY = 7,    // not enough memory
};

// The box title used everywhere.
extern const char kBoxTitle[];
// Texts held in the program's data rather than in the message table.
extern const char kHeaderCorruptText[];
extern const char kNotEnoughMemoryText[];

// Leaves the work in progress for the guard in force, with code 1 or 2.
// At the start-up guard, which ends the program, the private folder of a
// --temp file goes first (DropPrivateFolder).
[[noreturn]] void AbortExtraction(int code);

// Removes the private folder of a --temp file, if one was made, and
// everything in it (RemovePrivateFolder); state.privateFolder is empty
// afterwards. Called at the end of SfxMain and before an abort ends the
// program at the start-up guard.
void DropPrivateFolder();

// What the boxes of this layer call before they cover the dialog: the run
// view's ShowRunStateNow (extract/run_view.h), which brings the status line
// and the meter of a run up to date at once. The view registers it when a
// run begins, so that this layer never reaches up to the user interface;
// until then no run shows and there is nothing to bring up to date.
void SetRunStatePainter(void (*paint)());

// Error box (owner mainWindow or none, error icon, OK), then abort code 2
// with exit code EXIT_DAMAGED (ShowFatal) or the one given.
[[noreturn]] void ShowFatal(const char* text);
[[noreturn]] void ShowFatalAs(int exitCode, const char* text);

// Every box of the program. In silent mode no box is shown: the text goes to
// the log file (when one was named), and the answer is the one that changes
// nothing: OK, No, Cancel or Abort, whichever the buttons offer.
int ShowBox(HWND owner, const char* text, const char* title, UINT type);

// ShowFatal with the fixed header-corrupt text.
[[noreturn]] void ShowHeaderCorrupt();

// Msg(MSG_READ_ERROR) with exePath and " <code>", through ShowFatal.
[[noreturn]] void ReadError(int code);

// OK/Cancel question owned by mainWindow; true for OK.
bool ConfirmOkCancel(const char* text);

// The single way the program fails: one message box, then a non-local exit
// to the guard in force. No error value travels back through the callers; a
// routine that meets a fatal condition calls one of these and never returns.
//
// Two guards share state.abortGuard: the start-up guard of SfxMain, in force
// at every moment outside a run, and the run guard of RunExtraction. The run
// guard hands its code back to RunExtraction's caller; the start-up guard ends
// the process with exit code 0 and no clean-up (EndAtStartupGuard).
#pragma once

#include "platform/platform.h"

// Abort codes.
enum {
  ABORT_CANCELLED = 1,  // Cancel at an overwrite question
  ABORT_FAILED = 2,     // every other abort
};

// The box title used everywhere.
extern const char kBoxTitle[];
// Texts held in the program's data rather than in the message table.
extern const char kHeaderCorruptText[];
extern const char kNotEnoughMemoryText[];
extern const char kNoMemoryForResourcesText[];
extern const char kUnsupportedFolderText[];

// Leaves the work in progress for the guard in force, with code 1 or 2.
[[noreturn]] void AbortExtraction(int code);

// During a run, brings what the dialog shows of it (status line, meter) up
// to date at once, before a box covers it: the run repaints on a clock of its
// own (extract/run_view.h). Outside a run it does nothing. The user
// interface implements it (ui/run_view.cpp).
void ShowRunStateNow();

// Error box (owner mainWindow or none, error icon, OK), then abort code 2.
[[noreturn]] void ShowFatal(const char* text);

// ShowFatal with the fixed header-corrupt text.
[[noreturn]] void ShowHeaderCorrupt();

// Msg(MSG_READ_ERROR) with exePath and " <code>", through ShowFatal.
[[noreturn]] void ReadError(int code);

// OK/Cancel question owned by mainWindow; true for OK.
bool ConfirmOkCancel(const char* text);

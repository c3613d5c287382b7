// Delivering software: the silent run, its log and its password file, and
// the program run after extraction.
#pragma once

#include "platform/platform.h"

// Opens the silent run's log (-log FILE, created anew), if one is named and
// not open yet. False, with state.exitCode EXIT_WRITE, when it cannot be had.
bool OpenSilentLog();

// Closes the log, if one is open.
void CloseSilentLog();

// The whole silent run: the password file, the folder, the extraction, the
// log closed. No window and no box; the outcome is in state.exitCode
// (EXIT_PASSWORD when the password file gives no password).
void RunSilently();

// Makes the private folder of a file built with --temp: a new folder under
// the temporary folder (TemporaryFolder), named "sfx" and 16 hex digits from
// the system's cryptographic generator, in state.privateFolder. A name that
// exists already, as a folder, a file or a link, is never taken: another is
// drawn, a few times over. False (privateFolder empty) when no folder could
// be made.
bool MakePrivateFolder();

// Starts state.runCommand in unzipFolder, waits for it and sets
// state.exitCode to its exit code; when it cannot be started, a box names it
// and the code is EXIT_NOT_STARTED. A program that needs an administrator is
// started through the shell, which asks the user; a declined prompt is the
// user's cancel (EXIT_CANCELLED, no box). A .msi goes to msiexec /i and a .cmd or
// .bat to cmd.exe, both from the system folder; the arguments passed on
// (passedArgs) follow the command's own. A .cmd or .bat is refused as
// RunCommandRefusal says.
void RunProgramAfterExtraction();

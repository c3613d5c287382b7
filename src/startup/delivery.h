// Delivering software: the silent run, its log and its password file, the
// Unzip To folder checks that it shares with the main dialog, and the program
// run after extraction.
#pragma once

#include "platform/platform.h"

// Fills an empty unzipFolder with the default folder, and "." with the
// current folder, as the main dialog proposes them.
void PrepareUnzipFolder();

// The text of the box that refuses unzipFolder (empty, or a double-byte
// character with a slash), or null when the folder can be used.
const char* UnzipFolderRefusal();

// Opens the silent run's log (created anew) and reads its password file.
// False, with state.exitCode set (EXIT_WRITE, EXIT_PASSWORD), when one of
// them cannot be had.
bool OpenSilentFiles();

// The whole silent run: the folder, the extraction, the log closed. No
// window and no box; the outcome is in state.exitCode.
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
// (passedArgs) follow the command's own. A .cmd or .bat is refused with
// arguments passed on, or a folder, that hold characters which cmd.exe would
// read as its own syntax.
void RunProgramAfterExtraction();

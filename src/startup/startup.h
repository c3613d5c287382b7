// The start-up spine: what SfxMain runs before the main dialog, and the
// clean-up after it.
#pragma once

#include "platform/platform.h"

// Assembles the ZIP signatures, builds the CRC table, opens the own file and
// runs the stub CRC test, allocates the work blocks, loads the message table,
// reads the header text and tests the end record. Either completes (the
// result is not used) or ends in the abort unwind.
BOOL StartupSequence();

// Opens exePath for reading (others may not write) into archiveFile; a
// failure is ShowHeaderCorrupt.
void OpenOwnFile();

// Replaces the last component of path (an EXE_PATH_SIZE buffer) by the name
// under which the file system lists it, its long form. A path that names
// nothing, or whose long form would not fit, stays as it is.
void UseLongExeName(char* path);

// Allocates inputBuffer and the OutputStage block (zero-filled); the caller
// tests the results.
void AllocateWorkBuffers();

// Frees SlideWindow, inputBuffer and OutputStage (each when allocated),
// closes archiveFile and then outputFile (each when open), and marks all of
// them as gone.
void ReleaseWorkBuffers();

// The clean-up after the main dialog: the work buffers, the text buffers,
// the message table, a start-up message still held, the shell library.
// Everything freed is marked as gone, so a second call does nothing. The
// early exits of start-up skip it; the native runner and the tests call it
// to leave no memory behind.
void ReleaseStartupState();

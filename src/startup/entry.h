// The process entry point and the cut of the command line.
#pragma once

#include "platform/platform.h"

// Returns the tail of a command line: what follows the program name. A name
// that begins with a double quote ends at the next double quote, otherwise at
// the first space; the tail begins right after that terminator (so after a
// quoted name it begins with the separating space), or is empty when the
// terminator is never found.
const char* CutProgramName(const char* commandLine);

// The main routine: returns the process's exit code (ExitCode,
// services/fatal.h).
int SfxMain(HINSTANCE instance, char* tail);

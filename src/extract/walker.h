// The archive walker: reads the appended archive record by record, steered
// only by the signature in front of each record. Local headers go to
// ExtractEntry; the central directory is stepped over, never used.
#pragma once

#include "platform/platform.h"

// Walks from the current position of archiveFile to the end record (or, for
// a spanned set, to the first central header). Every error ends the run.
void WalkArchive();

// Steps over a central-directory record whose signature has been read; its
// name goes through targetPath.
void SkipCentralRecord();

// Reads the end record whose signature has been read (its comment, which
// nothing reads, is left where it is).
void SkipEndRecord();

// Entry extraction: one local header, from the byte after its signature to
// the byte after the entry's data and data descriptor.
#pragma once

#include "platform/platform.h"

// Reads the local header and the name, then creates a folder entry's
// folders, or extracts, skips or refuses a file entry. Leaves archiveFile at
// the next record. Errors end the run.
void ExtractEntry();

// Creates, fills, stamps, closes and verifies the output file of the current
// entry (targetPath; compressedLeft bytes of data at the file position).
void ExtractEntryData();

// displayName <- targetPath; creates that file (truncating one that exists)
// into outputFile. Returns false when it cannot be created.
BOOL CreateOutputFile();

// Clamps the entry's DOS time and date and stamps them on outputFile.
void SetEntryTimes();

// Clamps each field of a DOS date and time into the range that the format
// can name (seconds/2 <= 29, minutes <= 59, hours <= 23, day and month >= 1,
// month <= 12; the year is kept).
WORD ClampDosTime(WORD time);
WORD ClampDosDate(WORD date);

// Sets a DOS date and time, taken as local time, as the creation, access and
// write time of file. A date that does not exist (30 February) converts to
// nothing; the file then keeps the times the system gave it. Returns true.
BOOL SetFileDosTime(HFILE file, WORD date, WORD time);

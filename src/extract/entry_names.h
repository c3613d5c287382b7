// The rule that makes an entry name from the archive safe to join under the
// Unzip To folder, or refuses it: see entry_names.cpp. Shared by the
// extraction and the builder.
#pragma once

#include <stddef.h>

#include "platform/platform.h"

enum EntryNameVerdict {
  ENTRY_NAME_SAFE = 0,
  ENTRY_NAME_NUL,        // a NUL byte before the recorded end of the name
  ENTRY_NAME_CHARACTER,  // a control character, ':' after the drive, or * ? " < > |
  ENTRY_NAME_DEVICE,     // a component Windows reads as a device (CON, LPT1, ...)
  ENTRY_NAME_NO_FILE,    // an empty name, or a file name whose last component cleans away
};

// Cleans name (read from an archive whose record gives it recordedLength
// bytes) into out, which has room for strlen(name) + 1 bytes and may not
// overlap it. On ENTRY_NAME_SAFE out holds the cleaned name: never longer; a
// folder name keeps one trailing '\', and one that cleans down to nothing
// becomes "". On a refusal out holds nothing useful.
EntryNameVerdict CleanEntryName(const char* name, size_t recordedLength, char* out);

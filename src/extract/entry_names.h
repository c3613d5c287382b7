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

// Windows' own limits for what it can create, in UTF-16 units: 255 for each
// component of a path and 32,767 for the whole (in the \\?\ form).
enum { NAME_COMPONENT_UNITS = 255, NAME_PATH_UNITS = 32767 };

// The UTF-16 units of the first length bytes of text: UTF-8 when utf8 (a
// character beyond the basic plane is two), else the process's legacy code
// page, one unit a character as CharNextA steps.
size_t TextUnits(const char* text, size_t length, bool utf8);

// True when Windows could create name: no component (between separators)
// longer than NAME_COMPONENT_UNITS and the whole not longer than
// NAME_PATH_UNITS. A name beyond either is refused with Msg(MSG_NAME_TOO_LONG)
// by the extraction and up front by the builder.
bool NameFitsWindows(const char* name, bool utf8);

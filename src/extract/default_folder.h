// The default Unzip To folder, the double-byte folder-name check, and the two
// small folder-name helpers that the main dialog uses.
#pragma once

#include "platform/platform.h"

// Writes the proposed Unzip To folder into folder (FOLDER_SIZE bytes): the
// value of TMP, else of TEMP, else the Windows folder's TEMP (created when
// missing). Returns false, leaving folder untouched, when none is usable.
BOOL DefaultUnzipFolder(char* folder);

// True when some double-byte character of path has '/' or '\' as its first
// or second byte: such a path would be cut apart in the middle of a character.
BOOL HasSlashInDbcsChar(const char* path);

// Removes one trailing '\' from a path of three or more characters, unless a
// '\' or ':' stands before it (a root such as C:\ keeps its backslash).
void TrimTrailingBackslash(char* path);

// The process's current folder into buffer (size bytes); returns buffer.
// When it does not fit, buffer is left as it was.
char* CurrentFolder(char* buffer, DWORD size);

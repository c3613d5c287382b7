// The default Unzip To folder, the double-byte folder-name check, the two
// small folder-name helpers that the main dialog uses, and the Unzip To
// folder's preparation and checks that the dialog and the silent run share.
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

// Fills an empty unzipFolder with the default folder, and "." with the
// current folder, as the main dialog proposes them.
void PrepareUnzipFolder();

enum {
  // The current folder of a program started: fewer units than this, the
  // backslash that CreateProcess adds counted.
  RUN_FOLDER_UNITS = MAX_PATH - 1,
};

// The text of the box that refuses unzipFolder (empty, a double-byte
// character with a slash, too deep for the program to be run in it after
// extraction (with no short form), or what RunCommandRefusal refuses), or
// null when the folder can be used. A folder too deep for the program to be
// run in is made, and replaced by its short form where its volume keeps one.
const char* UnzipFolderRefusal();

// The text of the box that refuses to start a .cmd or .bat (state.runCommand)
// from unzipFolder with the arguments passed on, which cmd.exe would read in
// part as its own syntax; null when it can be started. Asked before anything
// is extracted.
const char* RunCommandRefusal();

// Whether a .cmd or .bat started from unzipFolder with the arguments passed
// on would bring in syntax of cmd.exe's own: the folder stands inside double
// quotes on cmd.exe's line, the arguments passed on outside them.
bool ScriptRefusesFolderOrArgs();

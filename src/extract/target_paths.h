// Target paths, folders and the overwrite question: where an entry's file
// goes under the Unzip To folder, the folders it needs, and whether an
// existing file may be replaced. Also the path probes that the default-folder
// choice shares.
#pragma once

#include "platform/platform.h"

// Makes an entry name from the archive safe to join under the Unzip To
// folder, in place, or refuses it (TEXT_UNSAFE_NAME, the run ends). The rule
// is CleanEntryName's (entry_names.cpp); recordedLength is the length that
// the local header gives, so a NUL inside the name is refused too. The
// result never grows; a folder name keeps its trailing separator, and a
// folder name that cleans down to nothing becomes "".
void MakeEntryNameSafe(char* name, size_t recordedLength);

// targetPath <- Unzip To folder, '\', entry name (one leading separator
// dropped), with every '/' turned into '\'. A result longer than targetPath
// holds ends the run with TEXT_PATH_TOO_LONG. Returns true.
BOOL BuildTargetPath();

// Creates the missing folders on the path in targetPath (a file entry's full
// path, or a folder entry's name, which is taken under the Unzip To folder).
// Returns true, or ends the run: Msg(MSG_INVALID_DRIVE) for a drive that does not exist,
// Msg(MSG_CANNOT_CREATE_FOLDER) for a folder that cannot be created. Folders on knownFolder are
// taken to exist without a probe; the path's own folder becomes knownFolder.
BOOL CreateParentFolders();

// True when the file in targetPath may be written; false when the user
// declines it; Cancel ends the run with code 1.
BOOL ConfirmOverwrite();

// True when the drive named by the first character of path exists.
BOOL IsValidDrive(const char* path);

// True when path is missing. When it exists and is a folder, stores
// FILE_ATTRIBUTE_DIRECTORY in *isFolder (if given); *isFolder is left alone
// otherwise. A path with '*' or '?' names nothing (it is never a pattern).
BOOL ProbePath(const char* path, DWORD* isFolder);

// Creates one folder; true on success.
BOOL CreateFolder(const char* path);

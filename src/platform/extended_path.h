// The \\?\ form of a long path, for the file system calls of the stub.
//
// Windows holds a path in its plain form to 260 characters (248 for a
// folder) unless the system enables long paths and the program declares
// itself aware of them; the \\?\ form (\\?\UNC\server\share\... for a
// network folder) reaches about 32,767 UTF-16 units everywhere. That form
// turns off the system's own clean-up of the path, so it is made clean
// here first, as the plain form would have been read.
#pragma once

#include "platform/platform.h"

enum {
  // From this length (in UTF-16 units) on a path goes in the \\?\ form: the
  // longest folder CreateDirectory takes in the plain one is 247.
  EXTENDED_PATH_FROM = MAX_PATH - 12,
  // The most the prefix adds: "\\?\UNC\" in place of "\\".
  EXTENDED_PREFIX_UNITS = 8,
};

// Writes the \\?\ form of path, an absolute path ("X:\..." or
// "\\server\share\..."), into out (size units): '/' read as '\', runs of
// separators as one, no "." component, ".." taking away the one before it
// (never the drive or the share), and no component ending in dots or
// spaces (they are dropped, as the plain form drops them). A path already
// in the \\?\ or \\.\ form is copied as it stands. Returns the units
// written without the NUL; 0 when the path is not absolute or out is too
// small.
int ExtendedPathForm(const WCHAR* path, WCHAR* out, int size);

// builder/zip: reading and writing ZIP archives, entry names included.
//
// Turns a folder into the entry list of a new archive: every file and every
// folder below it (the folder itself is not an entry), names relative to it
// with '/' as separator, folders ending in '/', sorted bytewise so that the
// same tree always gives the same archive. Times are the files' modification
// times as DOS date and time. The data is read and compressed later, while
// the archive is written (ArchiveWriter).
#pragma once

#include <stdint.h>

#include <string>

#include "zip/zip_model.h"

// How file times become DOS times. By default in local time, as other ZIP
// writers do. With a source date (SOURCE_DATE_EPOCH) for reproducible
// builds, times after it are taken as it, and every time is converted in
// UTC, so that the output does not depend on the machine's time zone.
struct FolderTimes {
  bool clamp = false;
  int64_t sourceDate = 0;  // seconds since 1970, UTC
};

ZipArchive CollectFolder(const std::string& root, const FolderTimes& times);

// Turns a folder into the entry list of a new archive: every file and every
// folder below it (the folder itself is not an entry), names relative to it
// with '/' as separator, folders ending in '/', sorted bytewise so that the
// same tree always gives the same archive. Times are the files' modification
// times as DOS local date and time. The data is read and compressed later,
// while the archive is written (ArchiveWriter).
#pragma once

#include <string>

#include "zip_model.h"

ZipArchive CollectFolder(const std::string& root);

#include "zip/folder_source.h"

#include <dirent.h>
#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "io/build_error.h"
#include "zip/name_text.h"

// MS-DOS attributes in the low byte of the external attributes.
enum : uint32_t { DOS_ATTR_FOLDER = 0x10, DOS_ATTR_ARCHIVE = 0x20 };
// Version 2.0, host system MS-DOS: readers take the external attributes as
// DOS attributes.
static const uint16_t kVersionMadeBy = 20;

// DOS date and time cover 1980 to 2107 with 2-second steps; times outside
// are pinned to the nearest end.
static void SetDosTime(ZipEntry& e, time_t mtime, const FolderTimes& times) {
  struct tm t;
  if (times.clamp && mtime > times.sourceDate) mtime = (time_t)times.sourceDate;
  struct tm* broken = times.clamp ? gmtime_r(&mtime, &t) : localtime_r(&mtime, &t);
  if (!broken || t.tm_year < 80) {
    e.dosDate = (0 << 9) | (1 << 5) | 1;
    e.dosTime = 0;
    return;
  }
  if (t.tm_year > 207) {
    e.dosDate = (127 << 9) | (12 << 5) | 31;
    e.dosTime = (23 << 11) | (59 << 5) | 29;
    return;
  }
  e.dosDate = (uint16_t)((t.tm_year - 80) << 9 | (t.tm_mon + 1) << 5 | t.tm_mday);
  e.dosTime = (uint16_t)(t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec / 2);
}

namespace {

struct Walker {
  FolderTimes times;
  std::vector<ZipEntry> entries;
  // Folders on the way down, to notice a symbolic link that leads back up.
  std::vector<std::pair<dev_t, ino_t>> trail;

  void Walk(const std::string& path, const std::string& relative) {
    DIR* dir = opendir(path.c_str());
    if (!dir) throw BuildError("cannot read folder " + path + ": " + strerror(errno));
    std::vector<std::string> names;
    while (struct dirent* d = readdir(dir)) {
      if (strcmp(d->d_name, ".") != 0 && strcmp(d->d_name, "..") != 0) names.push_back(d->d_name);
    }
    closedir(dir);
    for (const std::string& name : names) Add(path + "/" + name, relative + name);
  }

  void Add(const std::string& path, const std::string& relative) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) throw BuildError("cannot read " + path + ": " + strerror(errno));
    ZipEntry e;
    e.versionMadeBy = kVersionMadeBy;
    e.versionNeeded = 10;
    SetDosTime(e, st.st_mtime, times);
    if (S_ISDIR(st.st_mode)) {
      std::pair<dev_t, ino_t> id(st.st_dev, st.st_ino);
      if (std::find(trail.begin(), trail.end(), id) != trail.end())
        throw BuildError("folder loop through a symbolic link at " + path);
      e.name = relative + "/";
      e.externalAttributes = DOS_ATTR_FOLDER;
      entries.push_back(e);
      trail.push_back(id);
      Walk(path, e.name);
      trail.pop_back();
    } else if (S_ISREG(st.st_mode)) {
      e.name = relative;
      e.externalAttributes = DOS_ATTR_ARCHIVE;
      e.uncompressedSize = (uint64_t)st.st_size;
      e.sourcePath = path;
      entries.push_back(e);
    } else {
      throw BuildError("not a file or folder: " + path);
    }
  }
};

}  // namespace

ZipArchive CollectFolder(const std::string& root, const FolderTimes& times) {
  Walker w;
  w.times = times;
  struct stat st;
  if (stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) throw BuildError("not a folder: " + root);
  w.trail.emplace_back(st.st_dev, st.st_ino);
  w.Walk(root, "");
  std::sort(w.entries.begin(), w.entries.end(), [](const ZipEntry& a, const ZipEntry& b) { return a.name < b.name; });
  // A name that is not ASCII is stored as UTF-8 with bit 11 set, as other
  // writers do; one that is not UTF-8 either keeps its bytes, unmarked.
  for (ZipEntry& e : w.entries)
    if (IsUtf8(e.name) && std::any_of(e.name.begin(), e.name.end(), [](char c) { return (unsigned char)c >= 0x80; }))
      e.flags |= ZIP_FLAG_UTF8;
  ZipArchive archive;
  archive.entries = std::move(w.entries);
  return archive;
}

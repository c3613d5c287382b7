#include "command/span_writer.h"

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "format/sfx_config.h"
#include "io/build_error.h"
#include "io/file_io.h"
#include "pe/pe_image.h"
#include "pe/stub_crc.h"
#include "zip/append_bytes.h"
#include "zip/zip_model.h"
#include "zip/zip_reader.h"

namespace {

const uint32_t kSpanSignature = 0x08074b50;  // PK 7 8: a split archive begins
const uint32_t kSpanMarker = 0x30304b50;     // PK 0 0: begun as one, fitted on one disk
// A FAT volume label holds 11 characters: "PKBACK# 999" is the last that fits.
const size_t kMaxDisks = 999;
// Where the balance bytes of the checksum go (the second reserved field of
// SfxConfig, which the stub never reads), as the ordinary build has them.
const uint32_t kBalanceOffset = 44;
const uint32_t kBalanceLength = 10;
// SizeOfInitializedData, from the start of the optional header (PE32 and PE32+).
const uint32_t kInitializedDataField = 24 + 8;

// Central record fields that name where the local header lies.
const uint32_t kCentralDiskStart = 34;
const uint32_t kCentralLocalOffset = 42;
// End record fields.
const uint32_t kEndThisDisk = 4;
const uint32_t kEndCentralDisk = 6;
const uint32_t kEndEntriesHere = 8;
const uint32_t kEndCentralOffset = 16;
// ZIP64 end record fields, and its locator's.
const uint32_t kZip64ThisDisk = 16;
const uint32_t kZip64CentralDisk = 20;
const uint32_t kZip64EntriesHere = 24;
const uint32_t kZip64CentralOffset = 48;
const uint32_t kLocatorDisk = 4;
const uint32_t kLocatorOffset = 8;
const uint32_t kLocatorDisks = 16;

std::string DiskFolderName(size_t disk) { return "disk" + std::to_string(disk); }

std::string Label(size_t disk) {
  char label[32];  // room for any size_t, which -O3 checks
  snprintf(label, sizeof label, "PKBACK# %03zu", disk);
  return label;
}

// ---- Where the stream's bytes go -----------------------------------------------

// The archive as one run of bytes (the stream), cut into volumes.
struct VolumeLayout {
  std::vector<uint64_t> starts;  // stream position at which each disk's volume begins
  uint64_t firstBase = 0;        // file offset of stream position 0 in disk 1's volume file

  size_t Disks() const { return starts.size(); }
  // Disk (from 1) that holds stream position pos.
  size_t DiskOf(uint64_t pos) const {
    size_t disk = starts.size();
    while (starts[disk - 1] > pos) disk--;
    return disk;
  }
  // Offset of stream position pos in its disk's volume file.
  uint64_t OffsetOf(uint64_t pos) const {
    size_t disk = DiskOf(pos);
    return pos - starts[disk - 1] + (disk == 1 ? firstBase : 0);
  }
  uint64_t End(size_t disk, uint64_t streamLength) const { return disk < starts.size() ? starts[disk] : streamLength; }
};

// Cuts a stream of `length` bytes, whose end records (the end record, with
// the ZIP64 end record and its locator before it when there are any) begin
// at endRecord, into volumes: the first holds firstCapacity bytes, every
// other capacity.
VolumeLayout CutVolumes(uint64_t length, uint64_t endRecord, uint64_t firstCapacity, uint64_t capacity) {
  VolumeLayout layout;
  layout.starts.push_back(0);
  uint64_t end = firstCapacity;
  while (end < length) {
    if (end > endRecord) {
      // The end records are never cut: they start the last volume.
      if (endRecord <= layout.starts.back())
        throw BuildError("the end record with the archive comment (" + std::to_string(length - endRecord) +
                         " bytes) does not fit on one disk");
      end = endRecord;
    }
    layout.starts.push_back(end);
    if (layout.starts.size() > kMaxDisks)
      throw BuildError("the set would take more than " + std::to_string(kMaxDisks) +
                       " disks (a volume label holds 3 digits): give a larger --span");
    end += capacity;
  }
  return layout;
}

// ---- The spanned archive --------------------------------------------------------

struct SingleFile {
  const uint8_t* data;
  uint64_t size;
  uint32_t config;  // offset of SfxConfig
  uint32_t archiveStart;
  uint32_t headerText;
  uint32_t flags;
  bool stubCrc;
  ZipImage zip;
};

SingleFile ParseSingleFile(const MappedFile& f) {
  static const uint8_t marker[8] = {'Q', 'R', 'V', 0x01, 's', 'f', 'x', 0x02};
  SingleFile s;
  s.data = f.data();
  s.size = f.size();
  const uint8_t* cfg = (const uint8_t*)memmem(f.data(), f.size(), marker, 8);
  if (!cfg) throw BuildError("internal error: the self-extractor has no configuration block");
  s.config = (uint32_t)(cfg - f.data());
  s.archiveStart = ReadLe32(cfg + SFXCFG_ARCHIVE_START);
  s.headerText = ReadLe32(cfg + SFXCFG_HEADER_TEXT);
  s.flags = ReadLe32(cfg + SFXCFG_FLAGS);
  s.stubCrc = ReadLe32(cfg + SFXCFG_STUB_CRC) != 0;
  uint32_t endRecord = ReadLe32(cfg + SFXCFG_END_RECORD);
  uint64_t archiveEnd = endRecord + ZIP_END_SIZE + ReadLe16(f.data() + endRecord + 20);
  s.zip = ReadZipImage(f.data(), archiveEnd, "the single-file build", LOCAL_AS_THE_STUB_READS_THEM);
  return s;
}

// The stream: the spanning signature, the local records as the single file
// has them, then the central directory and the end records with the disk
// numbers and offsets of the layout. A single file of more than 65,534
// entries has the ZIP64 end record and its locator between the central
// directory and the end record: they get the disk numbers and offsets of
// the layout too, as APPNOTE 4.5 has them for a split archive.
struct SpannedArchive {
  std::string stream;
  VolumeLayout layout;
};

SpannedArchive LayOut(const SingleFile& s, uint64_t firstCapacity, uint64_t capacity, uint64_t firstBase) {
  const ZipImage& zip = s.zip;
  const uint64_t locals = zip.centralOffset - s.archiveStart;
  const uint64_t centralStart = 4 + locals;
  const uint64_t centralEnd = centralStart + zip.centralSize;
  const uint64_t zip64Records = zip.endRecordOffset - (zip.centralOffset + zip.centralSize);
  if (zip64Records != 0 && zip64Records != ZIP_ZIP64_END_SIZE + ZIP_ZIP64_LOCATOR_SIZE)
    throw BuildError("internal error: records between the central directory and the end record");
  const uint64_t endRecord = centralEnd + zip64Records;
  const uint64_t length = endRecord + (zip.archiveEnd - zip.endRecordOffset);

  SpannedArchive a;
  a.layout = CutVolumes(length, centralEnd, firstCapacity, capacity);
  a.layout.firstBase = firstBase;
  const VolumeLayout& v = a.layout;

  AppendU32(a.stream, v.Disks() > 1 ? kSpanSignature : kSpanMarker);
  a.stream.append((const char*)s.data + s.archiveStart, locals);
  a.stream.append((const char*)s.data + zip.centralOffset, zip.archiveEnd - zip.centralOffset);
  uint8_t* bytes = (uint8_t*)&a.stream[0];

  size_t entriesOnLastDisk = 0;
  uint64_t pos = centralStart;
  for (const ZipEntry& e : zip.archive.entries) {
    uint8_t* record = bytes + pos;
    if (ReadLe32(record) != ZIP_SIG_CENTRAL) throw BuildError("internal error: central directory out of step");
    uint64_t local = e.localOffset - s.archiveStart + 4;
    WriteLe16(record + kCentralDiskStart, (uint16_t)(v.DiskOf(local) - 1));
    WriteLe32(record + kCentralLocalOffset, (uint32_t)v.OffsetOf(local));
    if (v.DiskOf(pos) == v.Disks()) entriesOnLastDisk++;
    pos += ZIP_CENTRAL_SIZE + ReadLe16(record + 28) + ReadLe16(record + 30) + ReadLe16(record + 32);
  }
  if (pos != centralEnd) throw BuildError("internal error: central directory size");
  uint8_t* end = bytes + endRecord;
  WriteLe16(end + kEndThisDisk, (uint16_t)(v.Disks() - 1));
  WriteLe16(end + kEndCentralDisk, (uint16_t)(v.DiskOf(centralStart) - 1));
  WriteLe16(end + kEndEntriesHere, (uint16_t)std::min<size_t>(entriesOnLastDisk, ZIP_MAX_ENTRIES));
  WriteLe32(end + kEndCentralOffset, (uint32_t)v.OffsetOf(centralStart));
  if (zip64Records) {
    uint8_t* zip64 = bytes + centralEnd;
    uint8_t* locator = end - ZIP_ZIP64_LOCATOR_SIZE;
    if (ReadLe32(zip64) != ZIP_SIG_ZIP64_END || ReadLe32(locator) != ZIP_SIG_ZIP64_LOCATOR)
      throw BuildError("internal error: ZIP64 end records out of step");
    WriteLe32(zip64 + kZip64ThisDisk, (uint32_t)(v.Disks() - 1));
    WriteLe32(zip64 + kZip64CentralDisk, (uint32_t)(v.DiskOf(centralStart) - 1));
    WriteLe64(zip64 + kZip64EntriesHere, entriesOnLastDisk);
    WriteLe64(zip64 + kZip64CentralOffset, v.OffsetOf(centralStart));
    WriteLe32(locator + kLocatorDisk, (uint32_t)(v.DiskOf(centralEnd) - 1));
    WriteLe64(locator + kLocatorOffset, v.OffsetOf(centralEnd));
    WriteLe32(locator + kLocatorDisks, (uint32_t)v.Disks());
  }
  return a;
}

// ---- Disk 1's executable ----------------------------------------------------------

// The single file's head (up to archiveStart) with its last section cut to
// sectionLength bytes and the end record no longer named (it lies on the
// last disk, and the stub skips its test in a spanned set).
std::vector<uint8_t> FirstDiskHead(const SingleFile& s, uint32_t sectionLength, PeLayout* peOut) {
  std::vector<uint8_t> head(s.data, s.data + s.archiveStart);
  PeLayout pe = ParsePeHeaders(s.data, s.size, "the single-file build");
  const uint8_t* sh = head.data() + pe.sectionTable + 40 * (pe.sectionCount - 1);
  if (memcmp(sh, kSfxSectionName, 8) != 0) throw BuildError("internal error: no _sorvex_ section");
  // Take the section out of the counts and describe it again.
  uint8_t* initialized = head.data() + pe.peOffset + kInitializedDataField;
  WriteLe32(initialized, ReadLe32(initialized) - ReadLe32(sh + 16));
  PeLayout base = pe;
  base.sectionCount--;
  base.imageEnd = ReadLe32(sh + 12);
  AddSfxSection(head, base, s.headerText, sectionLength);

  uint8_t* cfg = head.data() + s.config;
  WriteLe32(cfg + SFXCFG_END_RECORD, 0);
  WriteLe32(cfg + SFXCFG_STUB_CRC, 0);
  memset(cfg + kBalanceOffset, 0, kBalanceLength);
  *peOut = pe;
  return head;
}

// Fills in the stub CRC and the PE checksum of disk 1's executable (head,
// then rest), in the order their regions allow.
void Seal(std::vector<uint8_t>& head, const std::string& rest, const SingleFile& s, const PeLayout& pe) {
  auto checksum = [&]() {
    std::vector<uint8_t> file(head);
    file.insert(file.end(), rest.begin(), rest.end());
    return PeChecksum(file.data(), file.size(), pe.checksumOffset);
  };
  uint8_t* cfg = head.data() + s.config;
  const uint32_t crcField = s.config + SFXCFG_STUB_CRC;
  if (!s.stubCrc) {
    WriteLe32(&head[pe.checksumOffset], checksum());
  } else if (s.flags & SFX_CRC_FROM_SECTIONS) {
    WriteLe32(cfg + SFXCFG_STUB_CRC, ComputeStubCrc(head, pe.arch, crcField, s.flags));
    WriteLe32(&head[pe.checksumOffset], checksum());
  } else {
    WriteLe32(&head[pe.checksumOffset], checksum());
    WriteLe32(cfg + SFXCFG_STUB_CRC, ComputeStubCrc(head, pe.arch, crcField, s.flags));
    BalanceChecksum(head, s.config + kBalanceOffset, kBalanceLength, WordSumOf(cfg + SFXCFG_STUB_CRC, 4, crcField));
  }
}

// ---- Files ------------------------------------------------------------------------

void WriteWhole(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) throw BuildError("cannot create " + path + ": " + strerror(errno));
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = fflush(f) == 0 && fsync(fileno(f)) == 0 && ok;
  if (fclose(f) != 0 || !ok) throw BuildError("cannot write " + path + ": " + strerror(errno));
}

std::string ReadWhole(const std::string& path) {
  MappedFile f(path);
  return std::string((const char*)f.data(), f.size());
}

// The disk folders are made in a staging folder beside the output and moved
// into place only once all of them have been written and read back.
class Staging {
 public:
  explicit Staging(const std::string& folder) {
    std::string pattern = folder + "/.sorvex-span.XXXXXX";
    if (!mkdtemp(&pattern[0])) throw BuildError("cannot create a folder in " + folder + ": " + strerror(errno));
    path_ = pattern;
  }
  ~Staging() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Removes the single-file build however the set's build ends.
struct RemoveOnExit {
  std::string path;
  ~RemoveOnExit() { unlink(path.c_str()); }
};

void RefuseOldDisks(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) throw BuildError("cannot read the folder " + folder + ": " + strerror(errno));
  std::string found;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name.size() > 4 && name.compare(0, 4, "disk") == 0 &&
        name.find_first_not_of("0123456789", 4) == std::string::npos)
      found = name;
  }
  closedir(dir);
  if (!found.empty())
    throw BuildError(folder + " already holds " + found + "/ of a set: remove the old set's disk folders first");
}

// What one disk holds.
struct DiskFiles {
  std::string volumeName, volume;  // the volume file
  std::string exe;                 // disk 1 with ".ZIP" volumes: the executable
};

// Reads the staged set back: every file as meant, and every local header
// where the central directory says it is.
void CheckStaged(const std::string& staging, const std::vector<DiskFiles>& disks, const std::string& exeName,
                 const SpannedArchive& a, const SingleFile& s) {
  for (size_t i = 0; i < disks.size(); i++) {
    std::string folder = staging + "/" + DiskFolderName(i + 1) + "/";
    if (ReadWhole(folder + disks[i].volumeName) != disks[i].volume ||
        (!disks[i].exe.empty() && ReadWhole(folder + exeName) != disks[i].exe) ||
        ReadWhole(folder + "label") != Label(i + 1) + "\n")
      throw BuildError("read-back check failed: " + DiskFolderName(i + 1) + " differs from what was written");
  }
  for (const ZipEntry& e : s.zip.archive.entries) {
    uint64_t local = e.localOffset - s.archiveStart + 4;
    size_t disk = a.layout.DiskOf(local);
    uint64_t offset = a.layout.OffsetOf(local);
    // The signature may run on onto the next disk.
    std::string bytes = disks[disk - 1].volume.substr(offset, 4);
    if (bytes.size() < 4 && disk < disks.size()) bytes += disks[disk].volume.substr(0, 4 - bytes.size());
    if (bytes != std::string("PK\3\4", 4))
      throw BuildError("read-back check failed: no local header of " + Quoted(e.name) + " at disk " +
                       std::to_string(disk) + " offset " + std::to_string(offset));
  }
}

}  // namespace

uint64_t ParseSpanSize(const std::string& text) {
  char* end = nullptr;
  errno = 0;
  unsigned long long size = text.empty() || text[0] == '-' ? 0 : strtoull(text.c_str(), &end, 10);
  if (errno || !end || *end || size < SPAN_MIN_SIZE || size > SPAN_MAX_SIZE)
    throw BuildError("--span takes the bytes a disk holds, from " + std::to_string(SPAN_MIN_SIZE) + " to " +
                     std::to_string(SPAN_MAX_SIZE) + " (1457664 for a 1.44 MB diskette), not " + text);
  return size;
}

BuildReport BuildSpannedSet(const BuildOptions& options) {
  const uint64_t spanSize = options.spanSize;
  const bool exeVolumes = options.exeVolumes;
  std::filesystem::path output(options.output);
  std::string folder = output.has_parent_path() ? output.parent_path().string() : ".";
  std::string stem = output.filename().string();
  size_t dot = stem.rfind('.');
  if (dot != std::string::npos && dot > 0) stem.resize(dot);
  if (stem.empty() || stem == "." || stem == "..") throw BuildError("-o names no file: " + options.output);
  // The stub names every volume after its own file: NAME.EXE, or NAME.ZIP.
  const std::string exeName = stem + ".EXE";
  const std::string volumeName = exeVolumes ? exeName : stem + ".ZIP";
  RefuseOldDisks(folder);

  BuildOptions single = options;
  single.flags |= SFX_SPANNED | (exeVolumes ? (uint32_t)SFX_EXE_VOLUMES : 0u);
  single.output = folder + "/.sorvex-span-" + std::to_string(getpid()) + "-" + exeName;
  RemoveOnExit removeSingle{single.output};
  BuildReport report = BuildSelfExtractor(single);
  MappedFile built(single.output);
  SingleFile s = ParseSingleFile(built);
  PeLayout pe = ParsePeHeaders(s.data, s.size, "the single-file build");

  // Disk 1 holds the executable: with ".EXE" volumes the archive's first
  // part follows inside it, up to a 512-byte boundary; with ".ZIP" volumes
  // the executable holds the header text alone and the first volume file
  // takes what room is left.
  const uint64_t exeAlone = AlignUp(s.archiveStart, pe.fileAlignment);
  const uint64_t firstRoom = exeVolumes ? spanSize / pe.fileAlignment * pe.fileAlignment : spanSize;
  const uint64_t taken = exeVolumes ? s.archiveStart : exeAlone;
  if (firstRoom < taken + 1024)
    throw BuildError("--span " + std::to_string(spanSize) + " leaves no room on disk 1: the executable takes " +
                     std::to_string(taken) + " bytes there, and the archive needs at least 1024 more");
  SpannedArchive a = LayOut(s, firstRoom - taken, spanSize, exeVolumes ? s.archiveStart : 0);
  const VolumeLayout& v = a.layout;

  std::vector<DiskFiles> disks(v.Disks());
  for (size_t i = 0; i < disks.size(); i++) {
    disks[i].volumeName = volumeName;
    disks[i].volume = a.stream.substr(v.starts[i], v.End(i + 1, a.stream.size()) - v.starts[i]);
  }
  // Disk 1's executable; a lone volume is padded to the file alignment.
  std::string archivePart = exeVolumes ? disks[0].volume : std::string();
  uint64_t sectionEnd = AlignUp(s.archiveStart + archivePart.size(), pe.fileAlignment);
  archivePart.resize(sectionEnd - s.archiveStart, '\0');
  std::vector<uint8_t> head =
      FirstDiskHead(s, (uint32_t)(s.archiveStart + (exeVolumes ? disks[0].volume.size() : 0) - s.headerText), &pe);
  Seal(head, archivePart, s, pe);
  std::string exe = std::string(head.begin(), head.end()) + archivePart;
  if (exeVolumes)
    disks[0].volume = exe;
  else
    disks[0].exe = exe;

  Staging staging(folder);
  for (size_t i = 0; i < disks.size(); i++) {
    std::string diskFolder = staging.path() + "/" + DiskFolderName(i + 1);
    if (mkdir(diskFolder.c_str(), 0777) != 0) throw BuildError("cannot create " + diskFolder + ": " + strerror(errno));
    WriteWhole(diskFolder + "/" + volumeName, disks[i].volume);
    if (!disks[i].exe.empty()) WriteWhole(diskFolder + "/" + exeName, disks[i].exe);
    WriteWhole(diskFolder + "/label", Label(i + 1) + "\n");
    chmod((diskFolder + "/" + exeName).c_str(), 0755);
  }
  CheckStaged(staging.path(), disks, exeName, a, s);
  for (size_t i = 0; i < disks.size(); i++) {
    std::string name = DiskFolderName(i + 1);
    if (rename((staging.path() + "/" + name).c_str(), (folder + "/" + name).c_str()) != 0)
      throw BuildError("cannot move " + name + " into " + folder + ": " + strerror(errno));
  }

  for (size_t i = 0; i < disks.size(); i++) {
    uint64_t bytes = disks[i].volume.size() + disks[i].exe.size();
    printf("sorvex-build: %s/%s: %s%s, %llu bytes, label \"%s\"\n", folder.c_str(), DiskFolderName(i + 1).c_str(),
           disks[i].exe.empty() ? "" : (exeName + " and ").c_str(), volumeName.c_str(), (unsigned long long)bytes,
           Label(i + 1).c_str());
  }
  report.fileSize = exe.size();
  report.endRecordOffset = 0;
  return report;
}

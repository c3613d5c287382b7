#include "zip/archive_writer.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <vector>

#include "command/progress.h"
#include "compress/entry_pieces.h"
#include "io/build_error.h"
#include "zip/append_bytes.h"

static const size_t kChunk = 1 << 16;

// ---- Records -----------------------------------------------------------------

// ZIP64 is written only where a value does not fit: an entry whose sizes
// may reach 0xFFFFFFFF carries both in a ZIP64 field (uncompressed first),
// its 32-bit fields at 0xFFFFFFFF and "version needed" 4.5.
static const uint16_t kVersionZip64 = 45;
static const uint64_t kZip64SizeField = 4 + 16;  // a ZIP64 field of two sizes
static const uint64_t kAesOverheadBound = 64;    // what encryption adds, at most

static std::string Zip64Field(const std::vector<uint64_t>& values) {
  std::string f;
  AppendU16(f, ZIP_EXTRA_ZIP64);
  AppendU16(f, (uint16_t)(8 * values.size()));
  for (uint64_t v : values) AppendU64(f, v);
  return f;
}

static uint32_t Field32(uint64_t value, bool inZip64) { return inZip64 ? ZIP64_MARK : (uint32_t)value; }

// The fields that local and central headers share, from "version needed"
// to the extra field's length.
static void AppendCommonFields(std::string& h, const ZipEntry& e, size_t extraLength) {
  AppendU16(h, e.zip64 ? kVersionZip64 : e.versionNeeded);
  AppendU16(h, e.flags);
  AppendU16(h, e.method);
  AppendU16(h, e.dosTime);
  AppendU16(h, e.dosDate);
  AppendU32(h, e.crc);
  AppendU32(h, Field32(e.compressedSize, e.zip64));
  AppendU32(h, Field32(e.uncompressedSize, e.zip64));
  AppendU16(h, (uint16_t)e.name.size());
  AppendU16(h, (uint16_t)extraLength);
}

static std::string LocalHeader(const ZipEntry& e) {
  std::string extra = e.zip64 ? Zip64Field({e.uncompressedSize, e.compressedSize}) + e.localExtra : e.localExtra;
  std::string h;
  AppendU32(h, ZIP_SIG_LOCAL);
  AppendCommonFields(h, e, extra.size());
  return h + e.name + extra;
}

// The signed form: the stub steps over exactly 16 bytes after the data (24
// with 64-bit sizes, for an entry with a ZIP64 field).
static std::string Descriptor(const ZipEntry& e) {
  std::string d;
  AppendU32(d, ZIP_SIG_DESCRIPTOR);
  AppendU32(d, e.crc);
  if (e.zip64) {
    AppendU64(d, e.compressedSize);
    AppendU64(d, e.uncompressedSize);
  } else {
    AppendU32(d, (uint32_t)e.compressedSize);
    AppendU32(d, (uint32_t)e.uncompressedSize);
  }
  return d;
}

static bool OffsetNeedsZip64(uint64_t offset) { return offset >= ZIP64_MARK; }

static std::string CentralRecord(const ZipEntry& e) {
  std::vector<uint64_t> values;
  if (e.zip64) values = {e.uncompressedSize, e.compressedSize};
  const bool farOffset = OffsetNeedsZip64(e.localOffset);
  if (farOffset) values.push_back(e.localOffset);
  const std::string extra = values.empty() ? e.centralExtra : Zip64Field(values) + e.centralExtra;
  std::string h;
  AppendU32(h, ZIP_SIG_CENTRAL);
  AppendU16(h, values.empty() ? e.versionMadeBy : std::max(e.versionMadeBy, kVersionZip64));
  AppendCommonFields(h, e, extra.size());
  AppendU16(h, (uint16_t)e.comment.size());
  AppendU16(h, 0);  // disk number start
  AppendU16(h, e.internalAttributes);
  AppendU32(h, e.externalAttributes);
  AppendU32(h, Field32(e.localOffset, farOffset));
  return h + e.name + extra + e.comment;
}

static bool DirectoryNeedsZip64(size_t count, uint64_t centralOffset, uint64_t centralSize) {
  return count >= ZIP_MAX_ENTRIES || OffsetNeedsZip64(centralOffset) || OffsetNeedsZip64(centralSize);
}

// The ZIP64 end record (at zip64End) and its locator, for a directory that
// needs them.
static std::string Zip64EndRecords(size_t count, uint64_t centralOffset, uint64_t centralSize, uint64_t zip64End) {
  std::string h;
  AppendU32(h, ZIP_SIG_ZIP64_END);
  AppendU64(h, ZIP_ZIP64_END_SIZE - 12);
  AppendU16(h, kVersionZip64);
  AppendU16(h, kVersionZip64);
  AppendU32(h, 0);  // this disk
  AppendU32(h, 0);  // the directory's disk
  AppendU64(h, count);
  AppendU64(h, count);
  AppendU64(h, centralSize);
  AppendU64(h, centralOffset);
  AppendU32(h, ZIP_SIG_ZIP64_LOCATOR);
  AppendU32(h, 0);
  AppendU64(h, zip64End);
  AppendU32(h, 1);  // disks in all
  return h;
}

static std::string EndRecord(size_t count, uint64_t centralOffset, uint64_t centralSize, const std::string& comment) {
  const bool many = count >= ZIP_MAX_ENTRIES;
  std::string h;
  AppendU32(h, ZIP_SIG_END);
  AppendU16(h, 0);
  AppendU16(h, 0);
  const uint16_t shown = many ? (uint16_t)ZIP_MAX_ENTRIES : (uint16_t)count;
  AppendU16(h, shown);
  AppendU16(h, shown);
  AppendU32(h, Field32(centralSize, OffsetNeedsZip64(centralSize)));
  AppendU32(h, Field32(centralOffset, OffsetNeedsZip64(centralOffset)));
  AppendU16(h, (uint16_t)comment.size());
  return h + comment;
}

void DecideZip64(ZipEntry& e, bool encrypted) {
  const uint64_t data = SourceDataSize(e) + (encrypted ? kAesOverheadBound : 0);
  e.zip64 = std::max(e.uncompressedSize, std::max(e.compressedSize, data)) >= ZIP64_MARK;
}

uint64_t SourceDataSize(const ZipEntry& e) { return e.sourcePath.empty() ? e.compressedSize : e.uncompressedSize; }

uint64_t ArchiveSizeBound(const ZipArchive& archive) {
  uint64_t size = ZIP_END_SIZE + archive.comment.size();
  if (archive.entries.size() >= ZIP_MAX_ENTRIES) size += ZIP_ZIP64_END_SIZE + ZIP_ZIP64_LOCATOR_SIZE;
  for (const ZipEntry& e : archive.entries) {
    size += ZIP_LOCAL_SIZE + e.name.size() + e.localExtra.size() + SourceDataSize(e);
    if (e.HasDescriptor()) size += ZIP_DESCRIPTOR_SIZE;
    size += ZIP_CENTRAL_SIZE + e.name.size() + e.centralExtra.size() + e.comment.size();
    if (std::max(e.uncompressedSize, SourceDataSize(e)) >= ZIP64_MARK)
      size += 2 * kZip64SizeField + (e.HasDescriptor() ? 8 : 0);
  }
  return size;
}

// ---- Data of folder entries ----------------------------------------------------

namespace {

class SourceFile {
 public:
  explicit SourceFile(const std::string& path) : path_(path) {
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw BuildError("cannot open " + path + ": " + strerror(errno));
  }
  ~SourceFile() { close(fd_); }
  // Reads up to length bytes; 0 at the end.
  size_t Read(uint8_t* buffer, size_t length) {
    for (;;) {
      ssize_t n = read(fd_, buffer, length);
      if (n >= 0) return (size_t)n;
      if (errno != EINTR) throw BuildError("cannot read " + path_ + ": " + strerror(errno));
    }
  }

 private:
  std::string path_;
  int fd_;
};

// Copies the file as it is, for a file of several pieces whose deflated
// form came out no shorter: it must still be the file that was deflated.
void CopyStored(OutputFile& out, const ZipEntry& e, uint32_t crcRead) {
  SourceFile file(e.sourcePath);
  std::vector<uint8_t> buffer(kChunk);
  uint64_t read = 0;
  uint32_t crc = (uint32_t)crc32(0, nullptr, 0);
  while (size_t n = file.Read(buffer.data(), buffer.size())) {
    read += n;
    if (read > e.uncompressedSize) FileChanged(e.sourcePath);
    crc = (uint32_t)crc32(crc, buffer.data(), (uInt)n);
    out.Write(buffer.data(), n);
  }
  if (read != e.uncompressedSize || crc != crcRead) FileChanged(e.sourcePath);
}

// Writes the data of a file entry from its pieces: deflated when that comes
// out shorter than the file, stored otherwise (so it never takes more than
// the file's size). Sets method, CRC and sizes in e.
void WriteFileData(OutputFile& out, ZipEntry& e, EntryPieces& pieces, Progress& progress) {
  const uint64_t dataStart = out.position();
  uint64_t done = 0, written = 0;
  uint32_t crc = (uint32_t)crc32(0, nullptr, 0);
  bool stored = e.uncompressedSize == 0, tooLong = false;
  for (Piece p; done < e.uncompressedSize;) {
    PieceData data = pieces.Next(&p);
    crc = (uint32_t)crc32_combine(crc, data.crc, (z_off_t)p.length);
    done += p.length;
    stored = data.stored;
    written += data.bytes.size();
    tooLong = tooLong || (!stored && written >= e.uncompressedSize);
    if (!tooLong) out.Write(data.bytes.data(), data.bytes.size());
    progress.Within(done);
  }
  e.crc = crc;
  if (tooLong) {
    out.TruncateTo(dataStart);
    CopyStored(out, e, crc);
    stored = true;
  }
  e.method = stored ? ZIP_METHOD_STORED : ZIP_METHOD_DEFLATED;
  e.versionNeeded = stored ? 10 : 20;
  e.compressedSize = out.position() - dataStart;
}

}  // namespace

// ---- The archive ---------------------------------------------------------------

void CheckOutputLimit(uint64_t position, uint64_t limit) {
  if (position > limit)
    throw BuildError(
        "archive too large: the self-extractor would exceed 2 GiB, the largest executable Windows starts; "
        "split it into volumes with --span");
}

ArchiveLayout WriteArchive(OutputFile& out, ZipArchive& archive, const uint8_t* image, uint64_t limit,
                           const CompressionOptions& compression, Progress& progress, AesEncryptor* encryptor) {
  ArchiveLayout layout;
  layout.start = out.position();
  std::vector<InputFile> files;
  for (const ZipEntry& e : archive.entries)
    if (!e.sourcePath.empty()) files.push_back(InputFile{e.sourcePath, e.uncompressedSize});
  EntryPieces pieces(std::move(files), compression);
  for (ZipEntry& e : archive.entries) {
    e.localOffset = out.position();
    const uint64_t sourceBytes = SourceDataSize(e);
    const bool encrypt = encryptor && !e.IsFolder();
    DecideZip64(e, encrypt);
    if (encrypt) encryptor->Prepare(e);
    out.Write(LocalHeader(e));
    const uint64_t dataStart = out.position();
    if (!e.sourcePath.empty()) {
      WriteFileData(out, e, pieces, progress);
      const std::string header = LocalHeader(e);  // its sizes, in the ZIP64 field too
      out.WriteAt(e.localOffset, header.data(), header.size());
    } else if (e.compressedSize > 0) {
      out.Write(image + e.sourceOffset, e.compressedSize);
    }
    if (encrypt) {
      encryptor->Seal(out, e, dataStart);
      const std::string header = LocalHeader(e);
      out.WriteAt(e.localOffset, header.data(), header.size());
    }
    if (e.HasDescriptor()) out.Write(Descriptor(e));
    layout.totalUncompressed += e.uncompressedSize;
    CheckOutputLimit(out.position(), limit);
    progress.EntryDone(sourceBytes);
  }
  layout.centralOffset = out.position();
  for (const ZipEntry& e : archive.entries) out.Write(CentralRecord(e));
  const uint64_t centralSize = out.position() - layout.centralOffset;
  const size_t count = archive.entries.size();
  if (DirectoryNeedsZip64(count, layout.centralOffset, centralSize))
    out.Write(Zip64EndRecords(count, layout.centralOffset, centralSize, out.position()));
  layout.endRecordOffset = out.position();
  out.Write(EndRecord(count, layout.centralOffset, centralSize, archive.comment));
  layout.end = out.position();
  CheckOutputLimit(layout.end, limit);
  return layout;
}

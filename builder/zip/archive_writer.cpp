#include "zip/archive_writer.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>
#include <zlib.h>

#include <vector>

#include "command/progress.h"
#include "compress/entry_pieces.h"
#include "io/build_error.h"
#include "zip/append_bytes.h"

static const size_t kChunk = 1 << 16;

// ---- Records -----------------------------------------------------------------

// The fields that local and central headers share, from "version needed"
// to the extra field's length.
static void AppendCommonFields(std::string& h, const ZipEntry& e, size_t extraLength) {
  AppendU16(h, e.versionNeeded);
  AppendU16(h, e.flags);
  AppendU16(h, e.method);
  AppendU16(h, e.dosTime);
  AppendU16(h, e.dosDate);
  AppendU32(h, e.crc);
  AppendU32(h, e.compressedSize);
  AppendU32(h, e.uncompressedSize);
  AppendU16(h, (uint16_t)e.name.size());
  AppendU16(h, (uint16_t)extraLength);
}

static std::string LocalHeader(const ZipEntry& e) {
  std::string h;
  AppendU32(h, ZIP_SIG_LOCAL);
  AppendCommonFields(h, e, e.localExtra.size());
  return h + e.name + e.localExtra;
}

// The signed form: the stub steps over exactly 16 bytes after the data.
static std::string Descriptor(const ZipEntry& e) {
  std::string d;
  AppendU32(d, ZIP_SIG_DESCRIPTOR);
  AppendU32(d, e.crc);
  AppendU32(d, e.compressedSize);
  AppendU32(d, e.uncompressedSize);
  return d;
}

static std::string CentralRecord(const ZipEntry& e) {
  std::string h;
  AppendU32(h, ZIP_SIG_CENTRAL);
  AppendU16(h, e.versionMadeBy);
  AppendCommonFields(h, e, e.centralExtra.size());
  AppendU16(h, (uint16_t)e.comment.size());
  AppendU16(h, 0);  // disk number start
  AppendU16(h, e.internalAttributes);
  AppendU32(h, e.externalAttributes);
  AppendU32(h, (uint32_t)e.localOffset);
  return h + e.name + e.centralExtra + e.comment;
}

static std::string EndRecord(size_t count, uint64_t centralOffset, uint64_t centralSize, const std::string& comment) {
  std::string h;
  AppendU32(h, ZIP_SIG_END);
  AppendU16(h, 0);
  AppendU16(h, 0);
  AppendU16(h, (uint16_t)count);
  AppendU16(h, (uint16_t)count);
  AppendU32(h, (uint32_t)centralSize);
  AppendU32(h, (uint32_t)centralOffset);
  AppendU16(h, (uint16_t)comment.size());
  return h + comment;
}

uint64_t SourceDataSize(const ZipEntry& e) { return e.sourcePath.empty() ? e.compressedSize : e.uncompressedSize; }

uint64_t ArchiveSizeBound(const ZipArchive& archive) {
  uint64_t size = ZIP_END_SIZE + archive.comment.size();
  for (const ZipEntry& e : archive.entries) {
    size += ZIP_LOCAL_SIZE + e.name.size() + e.localExtra.size() + SourceDataSize(e);
    if (e.HasDescriptor()) size += ZIP_DESCRIPTOR_SIZE;
    size += ZIP_CENTRAL_SIZE + e.name.size() + e.centralExtra.size() + e.comment.size();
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
  e.compressedSize = (uint32_t)(out.position() - dataStart);
}

}  // namespace

// ---- The archive ---------------------------------------------------------------

static void CheckLimit(uint64_t position, uint64_t limit) {
  if (position > limit)
    throw BuildError("archive too large: the self-extractor would exceed 2 GiB, the most the stub can address");
}

ArchiveLayout WriteArchive(OutputFile& out, ZipArchive& archive, const uint8_t* image, uint64_t limit,
                           const CompressionOptions& compression, Progress& progress, AesEncryptor* encryptor) {
  if (archive.entries.size() > ZIP_MAX_ENTRIES)
    throw BuildError("too many entries (" + std::to_string(archive.entries.size()) +
                     "); more than 65535 need ZIP64, which the self-extractor cannot read");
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
    if (encrypt) encryptor->Prepare(e);
    out.Write(LocalHeader(e));
    const uint64_t dataStart = out.position();
    if (!e.sourcePath.empty()) {
      WriteFileData(out, e, pieces, progress);
      out.WriteAt(e.localOffset, LocalHeader(e).data(), ZIP_LOCAL_SIZE);
    } else if (e.compressedSize > 0) {
      out.Write(image + e.sourceOffset, e.compressedSize);
    }
    if (encrypt) {
      encryptor->Seal(out, e, dataStart);
      out.WriteAt(e.localOffset, LocalHeader(e).data(), ZIP_LOCAL_SIZE + e.name.size() + e.localExtra.size());
    }
    if (e.HasDescriptor()) out.Write(Descriptor(e));
    layout.totalUncompressed += e.uncompressedSize;
    CheckLimit(out.position(), limit);
    progress.EntryDone(sourceBytes);
  }
  layout.centralOffset = out.position();
  for (const ZipEntry& e : archive.entries) out.Write(CentralRecord(e));
  layout.endRecordOffset = out.position();
  out.Write(EndRecord(archive.entries.size(), layout.centralOffset, layout.endRecordOffset - layout.centralOffset,
                      archive.comment));
  layout.end = out.position();
  CheckLimit(layout.end, limit);
  return layout;
}

/*
 * Reads a ZIP archive held in memory into a list of entries for the builder. ReadZipImage finds
 * the end-of-central-directory record, refuses ZIP64 and multi-disk archives, takes the central
 * directory as the bytes just before that record, and then reads each central record followed by
 * its local header. The distance between where the directory lies and where the end record says it
 * lies is added to every local offset, so an archive with bytes in front of it (such as a
 * self-extractor) is read in place. Every failure is thrown as a BuildError carrying the Reader's
 * label.
 */
#include "zip_reader.h"

#include <algorithm>

#include "build_error.h"
#include "le_bytes.h"

// The end record can be followed by a comment of up to 64 KiB - 1 bytes, and
// the comment by bytes that are not the archive's (up to 64 KiB, enough for
// the section padding of a self-extractor given as input).
static const uint64_t kEndSearchSpan = ZIP_END_SIZE + 0xFFFF + 0x10000;

// Each extra record is a 2-byte id, a 2-byte length and that many bytes. The id is matched before
// the length is checked, so a record whose length runs past the field still counts. Example: a
// 9-byte field holding one record of length 5 is stepped over whole (4 + 5), which leaves 0 and
// ends the walk.
bool ExtraHasRecord(const std::string& extra, uint16_t id) {
  const uint8_t* p = (const uint8_t*)extra.data();
  size_t left = extra.size();
  while (left >= 4) {
    uint16_t recordId = GetU16(p);
    size_t length = GetU16(p + 2);
    if (recordId == id) return true;
    if (length > left - 4) break;  // a damaged extra field ends the walk
    p += 4 + length;
    left -= 4 + length;
  }
  return false;
}

namespace {

// Archivers on Windows may write '\' in one header and '/' in the other; both
// separate the same parts, for the stub as for every reader.
bool SameNameButSeparators(const std::string& a, const std::string& b) {
  // Names of different lengths never match; at equal positions a byte may differ only when both
  // bytes are separators.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    bool separators = (a[i] == '/' || a[i] == '\\') && (b[i] == '/' || b[i] == '\\');
    if (a[i] != b[i] && !separators) return false;
  }
  return true;
}

// Bundles the archive bytes and the label used in messages. Bytes does no bounds check, so its
// callers must test the range first, as Need or the explicit offset checks do.
struct Reader {
  const uint8_t* data;
  uint64_t size;
  std::string label;

  [[noreturn]] void Damaged(const std::string& what) const {
    throw BuildError(label + ": damaged ZIP archive: " + what);
  }
  void Need(uint64_t offset, uint64_t length, const char* what) const {
    // Written as length > size - offset, after ruling out offset > size, so that offset + length
    // cannot wrap.
    if (offset > size || length > size - offset) Damaged(std::string(what) + " runs past the end of the file");
  }
  std::string Bytes(uint64_t offset, uint64_t length) const {
    return std::string((const char*)data + offset, (size_t)length);
  }
};

[[noreturn]] void RefuseZip64(const std::string& label) {
  throw BuildError(label + ": ZIP64 archives are not supported: the archive has ZIP64 end records (the "
                   "self-extractor reads 32-bit sizes and offsets only)");
}

[[noreturn]] void RefuseZip64Entry(const std::string& label, const std::string& name) {
  throw BuildError(label + ": ZIP64 archives are not supported: entry " + Quoted(name) +
                   " has ZIP64 sizes or offsets (the self-extractor reads 32-bit sizes and offsets only)");
}

[[noreturn]] void RefuseMultiDisk(const std::string& label) {
  throw BuildError(label + ": multi-disk (split or spanned) ZIP archives are not supported");
}

// The last end record whose comment ends exactly at the end of the file; when
// none does, the last one whose comment fits (bytes after it are ignored).
uint64_t FindEndRecord(const Reader& r) {
  // Scans backwards from the last position where a whole end record fits, down to kEndSearchSpan
  // before the end of the file, so the first signature met is the last one in the file. The
  // comment length at +20 decides the match: a record whose comment ends exactly at the end of the
  // file is returned at once; otherwise the highest record whose comment ends earlier is kept.
  // Records whose comment would run past the end are ignored.
  if (r.size < ZIP_END_SIZE) throw BuildError(r.label + ": not a ZIP archive (no end-of-central-directory record)");
  uint64_t lowest = r.size > kEndSearchSpan ? r.size - kEndSearchSpan : 0;
  uint64_t fitting = UINT64_MAX;
  // Starting one past the last position and testing pos-- > lowest visits every position from size
  // - ZIP_END_SIZE down to lowest inclusive without unsigned wrap-around.
  for (uint64_t pos = r.size - ZIP_END_SIZE + 1; pos-- > lowest;) {
    if (GetU32(r.data + pos) != ZIP_SIG_END) continue;
    uint64_t end = pos + ZIP_END_SIZE + GetU16(r.data + pos + 20);
    if (end == r.size) return pos;
    if (end < r.size && fitting == UINT64_MAX) fitting = pos;
  }
  if (fitting == UINT64_MAX) throw BuildError(r.label + ": not a ZIP archive (no end-of-central-directory record)");
  return fitting;
}

// Applied to both the central and the local header, so neither copy can bring in strong
// encryption, AES or a method other than stored or deflated.
void CheckFlagsAndMethod(const std::string& label, const std::string& name, uint16_t flags,
                         uint16_t method) {
  if (flags & (ZIP_FLAG_STRONG_ENCRYPTION | ZIP_FLAG_MASKED_HEADERS))
    throw BuildError(label + ": entry " + Quoted(name) +
                     " uses strong encryption; only the traditional ZIP encryption can be extracted");
  if (method == ZIP_METHOD_AES)
    throw BuildError(label + ": entry " + Quoted(name) +
                     " is encrypted with AES (method 99); only the traditional ZIP encryption can be extracted");
  if (method != ZIP_METHOD_STORED && method != ZIP_METHOD_DEFLATED)
    throw BuildError(label + ": entry " + Quoted(name) + " uses compression method " + std::to_string(method) +
                     "; only stored (0) and deflated (8) entries can be extracted");
}

// One central record at *pos; fills the entry and advances *pos.
ZipEntry ReadCentralRecord(const Reader& r, uint64_t* pos, uint64_t centralEnd) {
  // The whole fixed part must lie inside the directory before any field is read; the variable part
  // is checked separately once its three lengths are known.
  uint64_t p = *pos;
  if (p + ZIP_CENTRAL_SIZE > centralEnd || GetU32(r.data + p) != ZIP_SIG_CENTRAL)
    r.Damaged("central directory record expected at offset " + std::to_string(p));
  const uint8_t* h = r.data + p;
  ZipEntry e;
  e.versionMadeBy = GetU16(h + 4);
  e.flags = GetU16(h + 8);
  e.method = GetU16(h + 10);
  e.crc = GetU32(h + 16);
  e.compressedSize = GetU32(h + 20);
  e.uncompressedSize = GetU32(h + 24);
  uint16_t nameLength = GetU16(h + 28), extraLength = GetU16(h + 30), commentLength = GetU16(h + 32);
  uint16_t diskStart = GetU16(h + 34);
  e.internalAttributes = GetU16(h + 36);
  e.externalAttributes = GetU32(h + 38);
  e.localOffset = GetU32(h + 42);
  // Summed in 64 bits so that three 16-bit lengths plus the position cannot overflow the check
  // below.
  uint64_t variable = (uint64_t)nameLength + extraLength + commentLength;
  if (p + ZIP_CENTRAL_SIZE + variable > centralEnd) r.Damaged("central directory record runs past the directory");
  e.name = r.Bytes(p + ZIP_CENTRAL_SIZE, nameLength);
  e.centralExtra = r.Bytes(p + ZIP_CENTRAL_SIZE + nameLength, extraLength);
  e.comment = r.Bytes(p + ZIP_CENTRAL_SIZE + nameLength + extraLength, commentLength);
  *pos = p + ZIP_CENTRAL_SIZE + variable;

  // 0xFFFFFFFF in a 32-bit field, or a ZIP64 extra record, means the real value lives in a ZIP64
  // field that the stub cannot read.
  if (e.compressedSize == 0xFFFFFFFF || e.uncompressedSize == 0xFFFFFFFF || e.localOffset == 0xFFFFFFFF ||
      ExtraHasRecord(e.centralExtra, ZIP_EXTRA_ZIP64))
    RefuseZip64Entry(r.label, e.name);
  if (diskStart != 0) RefuseMultiDisk(r.label);
  if (nameLength > ZIP_MAX_NAME) RefuseLongName(r.label, e.name);
  CheckFlagsAndMethod(r.label, e.name, e.flags, e.method);
  return e;
}

// Completes an entry from its local header (real offset e.localOffset).
void ReadLocalHeader(const Reader& r, ZipEntry& e, uint64_t centralOffset) {
  // The sizes and the CRC come from the central record; the local sizes are read only to spot
  // ZIP64 markers, since they may be zero when a data descriptor follows the data.
  uint64_t p = e.localOffset;
  if (p + ZIP_LOCAL_SIZE > centralOffset || GetU32(r.data + p) != ZIP_SIG_LOCAL)
    r.Damaged("no local header for " + Quoted(e.name) + " at offset " + std::to_string(p));
  const uint8_t* h = r.data + p;
  e.versionNeeded = GetU16(h + 4);
  uint16_t flags = GetU16(h + 6);
  uint16_t method = GetU16(h + 8);
  e.dosTime = GetU16(h + 10);
  e.dosDate = GetU16(h + 12);
  uint32_t compressedSize = GetU32(h + 18), uncompressedSize = GetU32(h + 22);
  uint16_t nameLength = GetU16(h + 26), extraLength = GetU16(h + 28);
  // The header, name and extra must all end before the central directory; dataStart is 64-bit, so
  // adding the two 16-bit lengths cannot wrap.
  uint64_t dataStart = p + ZIP_LOCAL_SIZE + nameLength + extraLength;
  if (dataStart > centralOffset) r.Damaged("local header of " + Quoted(e.name) + " runs into the central directory");
  if (nameLength > ZIP_MAX_NAME) RefuseLongName(r.label, r.Bytes(p + ZIP_LOCAL_SIZE, nameLength));
  if (!SameNameButSeparators(r.Bytes(p + ZIP_LOCAL_SIZE, nameLength), e.name))
    r.Damaged("local and central names differ for " + Quoted(e.name));
  e.localExtra = r.Bytes(p + ZIP_LOCAL_SIZE + nameLength, extraLength);
  if (compressedSize == 0xFFFFFFFF || uncompressedSize == 0xFFFFFFFF ||
      ExtraHasRecord(e.localExtra, ZIP_EXTRA_ZIP64))
    RefuseZip64Entry(r.label, e.name);
  CheckFlagsAndMethod(r.label, e.name, flags, method);
  // Only the encryption and descriptor bits must agree; any other flag bits are taken from the
  // local header below.
  if (method != e.method || ((flags ^ e.flags) & (ZIP_FLAG_ENCRYPTED | ZIP_FLAG_DESCRIPTOR)))
    r.Damaged("local and central headers of " + Quoted(e.name) + " disagree on method or flags");
  e.flags = flags;
  // Safe to subtract, because dataStart <= centralOffset was checked above.
  if (e.compressedSize > centralOffset - dataStart)
    r.Damaged("data of " + Quoted(e.name) + " runs into the central directory");
  e.sourceOffset = dataStart;
}

}  // namespace

ZipImage ReadZipImage(const uint8_t* data, uint64_t size, const std::string& label) {
  Reader r{data, size, label};
  ZipImage z;
  z.endRecordOffset = FindEndRecord(r);
  const uint8_t* end = data + z.endRecordOffset;
  uint16_t disk = GetU16(end + 4), centralDisk = GetU16(end + 6);
  uint16_t entriesHere = GetU16(end + 8), entries = GetU16(end + 10);
  uint32_t centralSize = GetU32(end + 12), centralRecorded = GetU32(end + 16);
  uint16_t commentLength = GetU16(end + 20);
  z.archiveEnd = z.endRecordOffset + ZIP_END_SIZE + commentLength;
  z.archive.comment = r.Bytes(z.endRecordOffset + ZIP_END_SIZE, commentLength);

  // A ZIP64 locator takes the 20 bytes just before the end record, so its signature is looked for
  // there.
  if (z.endRecordOffset >= 20 && GetU32(end - 20) == ZIP_SIG_ZIP64_LOCATOR) RefuseZip64(label);
  // All-ones counts or sizes in the end record mean the real values are in ZIP64 records.
  if (entries == 0xFFFF || entriesHere == 0xFFFF || centralSize == 0xFFFFFFFF || centralRecorded == 0xFFFFFFFF)
    RefuseZip64(label);
  if (disk != 0 || centralDisk != 0 || entriesHere != entries) RefuseMultiDisk(label);

  if (centralSize > z.endRecordOffset) r.Damaged("central directory larger than the file");
  // The directory is taken to end where the end record begins. Example: a 4096-byte stub in front
  // of an archive whose directory is recorded at 1000 puts the directory at 5096, giving a shift
  // of 4096 that is added to every local offset.
  z.centralOffset = z.endRecordOffset - centralSize;
  z.centralSize = centralSize;
  // A recorded offset beyond the real one would mean bytes were taken away, which no shift can
  // express.
  if (z.centralOffset < centralRecorded) r.Damaged("central directory offset points past the directory");
  z.offsetShift = z.centralOffset - centralRecorded;

  uint64_t pos = z.centralOffset;
  // Reads entries one after another from pos; each central record is followed at once by its local
  // header, so an entry is complete before the next is read.
  for (unsigned i = 0; i < entries; i++) {
    ZipEntry e = ReadCentralRecord(r, &pos, z.endRecordOffset);
    e.localOffset += z.offsetShift;
    ReadLocalHeader(r, e, z.centralOffset);
    z.archive.entries.push_back(std::move(e));
  }
  // The records must fill the directory exactly; leftover or missing bytes mean the size or the
  // count is wrong.
  if (pos != z.endRecordOffset) r.Damaged("central directory size does not match its records");

  // Sorting by local offset puts entries in file order; the stable sort keeps central order for
  // equal offsets.
  std::stable_sort(z.archive.entries.begin(), z.archive.entries.end(),
                   [](const ZipEntry& a, const ZipEntry& b) { return a.localOffset < b.localOffset; });
  // Without entries the archive is taken to start where its central directory does.
  z.archiveStart = z.archive.entries.empty() ? z.centralOffset : z.archive.entries.front().localOffset;
  return z;
}

#include "zip/zip_reader.h"

#include <stdio.h>

#include <algorithm>

#include "format/zip_records.h"
#include "io/build_error.h"
#include "zip/aes_field.h"
#include "zip/append_bytes.h"

// The end record can be followed by a comment of up to 64 KiB - 1 bytes, and
// the comment by bytes that are not the archive's (up to 64 KiB, enough for
// the section padding of a self-extractor given as input).
static const uint64_t kEndSearchSpan = ZIP_END_SIZE + 0xFFFF + 0x10000;

// Calls visit(id, offset of its data, its length) for each record of an
// extra field, in order; returns where the walk stopped (the field's size,
// or the start of a damaged tail, which ends the walk).
template <class Visit>
static size_t WalkExtra(const std::string& extra, Visit visit) {
  const uint8_t* p = (const uint8_t*)extra.data();
  size_t at = 0;
  while (extra.size() - at >= 4) {
    size_t length = ReadLe16(p + at + 2);
    if (length > extra.size() - at - 4) break;
    visit(ReadLe16(p + at), at + 4, length);
    at += 4 + length;
  }
  return at;
}

bool ExtraHasRecord(const std::string& extra, uint16_t id) {
  bool found = false;
  WalkExtra(extra, [&](uint16_t recordId, size_t, size_t) { found = found || recordId == id; });
  return found;
}

namespace {

// The extra field without its ZIP64 records (a damaged tail is kept as it is).
std::string WithoutZip64(const std::string& extra) {
  std::string kept;
  size_t end = WalkExtra(extra, [&](uint16_t id, size_t data, size_t length) {
    if (id != ZIP_EXTRA_ZIP64) kept += extra.substr(data - 4, 4 + length);
  });
  return kept + extra.substr(end);
}

// Fills the central fields that stand at 0xFFFFFFFF from the entry's ZIP64
// record (which holds, in this order and only for those fields, the
// uncompressed size, the compressed size and the local header's offset).
// False when a value is missing.
bool TakeZip64Values(ZipEntry& e, uint64_t* localOffset) {
  uint64_t* fields[] = {&e.uncompressedSize, &e.compressedSize, localOffset};
  const std::string& x = e.centralExtra;
  size_t data = std::string::npos, length = 0;
  WalkExtra(x, [&](uint16_t id, size_t at, size_t n) {
    if (id == ZIP_EXTRA_ZIP64 && data == std::string::npos) data = at, length = n;
  });
  size_t used = 0;
  for (uint64_t* field : fields) {
    if (*field != ZIP64_MARK) continue;
    if (data == std::string::npos || used + 8 > length) return false;
    *field = ReadLe64((const uint8_t*)x.data() + data + used);
    used += 8;
  }
  return true;
}

// Archivers on Windows may write '\' in one header and '/' in the other; both
// separate the same parts, for the stub as for every reader.
bool SameNameButSeparators(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    bool separators = (a[i] == '/' || a[i] == '\\') && (b[i] == '/' || b[i] == '\\');
    if (a[i] != b[i] && !separators) return false;
  }
  return true;
}

struct Reader {
  const uint8_t* data;
  uint64_t size;
  std::string label;
  LocalHeaders local;

  [[noreturn]] void Damaged(const std::string& what) const {
    throw BuildError(label + ": damaged ZIP archive: " + what);
  }
  void Need(uint64_t offset, uint64_t length, const char* what) const {
    if (offset > size || length > size - offset) Damaged(std::string(what) + " runs past the end of the file");
  }
  std::string Bytes(uint64_t offset, uint64_t length) const {
    return std::string((const char*)data + offset, (size_t)length);
  }
};

[[noreturn]] void BadZip64End(const Reader& r) {
  r.Damaged("its end record says ZIP64, but no sound ZIP64 end record and locator stand in front of it");
}

[[noreturn]] void MissingZip64Values(const Reader& r, const std::string& name) {
  r.Damaged("entry " + Quoted(name) + " has sizes or an offset of 0xFFFFFFFF without the ZIP64 values they stand for");
}

[[noreturn]] void RefuseMultiDisk(const std::string& label) {
  throw BuildError(label + ": multi-disk (split or spanned) ZIP archives are not supported");
}

// The last end record whose comment ends exactly at the end of the file; when
// none does, the last one whose comment fits (bytes after it are ignored).
uint64_t FindEndRecord(const Reader& r) {
  if (r.size < ZIP_END_SIZE) throw BuildError(r.label + ": not a ZIP archive (no end-of-central-directory record)");
  uint64_t lowest = r.size > kEndSearchSpan ? r.size - kEndSearchSpan : 0;
  uint64_t fitting = UINT64_MAX;
  for (uint64_t pos = r.size - ZIP_END_SIZE + 1; pos-- > lowest;) {
    if (ReadLe32(r.data + pos) != ZIP_SIG_END) continue;
    uint64_t end = pos + ZIP_END_SIZE + ReadLe16(r.data + pos + 20);
    if (end == r.size) return pos;
    if (end < r.size && fitting == UINT64_MAX) fitting = pos;
  }
  if (fitting == UINT64_MAX) throw BuildError(r.label + ": not a ZIP archive (no end-of-central-directory record)");
  return fitting;
}

void CheckFlagsAndMethod(const std::string& label, const std::string& name, uint16_t flags, uint16_t method,
                         const std::string& extra) {
  if (flags & (ZIP_FLAG_STRONG_ENCRYPTION | ZIP_FLAG_MASKED_HEADERS))
    throw BuildError(label + ": entry " + Quoted(name) +
                     " uses strong encryption (flag bit 6); only AES entries (method 99, AE-1 and AE-2) and the "
                     "traditional ZIP encryption can be extracted");
  if (method == ZIP_METHOD_AES) {
    AesField field;
    if (!FindAesField(extra, &field))
      throw BuildError(label + ": entry " + Quoted(name) +
                       " is method 99 without an AES extra field (0x9901) of version 1 or 2 and strength 1 to 3");
    method = field.method;
  }
  if (method != ZIP_METHOD_STORED && method != ZIP_METHOD_DEFLATED)
    throw BuildError(label + ": entry " + Quoted(name) + " uses compression method " + std::to_string(method) +
                     "; only stored (0) and deflated (8) entries can be extracted");
}

// One central record at *pos; fills the entry and advances *pos.
ZipEntry ReadCentralRecord(const Reader& r, uint64_t* pos, uint64_t centralEnd) {
  uint64_t p = *pos;
  if (p + ZIP_CENTRAL_SIZE > centralEnd || ReadLe32(r.data + p) != ZIP_SIG_CENTRAL)
    r.Damaged("central directory record expected at offset " + std::to_string(p));
  const uint8_t* h = r.data + p;
  ZipEntry e;
  e.versionMadeBy = ReadLe16(h + 4);
  e.flags = ReadLe16(h + 8);
  e.method = ReadLe16(h + 10);
  e.crc = ReadLe32(h + 16);
  e.compressedSize = ReadLe32(h + 20);
  e.uncompressedSize = ReadLe32(h + 24);
  uint16_t nameLength = ReadLe16(h + 28), extraLength = ReadLe16(h + 30), commentLength = ReadLe16(h + 32);
  uint16_t diskStart = ReadLe16(h + 34);
  if (nameLength == 0)
    throw BuildError(r.label + ": the central record at offset " + std::to_string(p) +
                     " has an empty name, which names no file");
  e.internalAttributes = ReadLe16(h + 36);
  e.externalAttributes = ReadLe32(h + 38);
  uint64_t localOffset = ReadLe32(h + 42);
  uint64_t variable = (uint64_t)nameLength + extraLength + commentLength;
  if (p + ZIP_CENTRAL_SIZE + variable > centralEnd) r.Damaged("central directory record runs past the directory");
  e.name = r.Bytes(p + ZIP_CENTRAL_SIZE, nameLength);
  e.centralExtra = r.Bytes(p + ZIP_CENTRAL_SIZE + nameLength, extraLength);
  e.comment = r.Bytes(p + ZIP_CENTRAL_SIZE + nameLength + extraLength, commentLength);
  *pos = p + ZIP_CENTRAL_SIZE + variable;

  // A field at its largest value is in the ZIP64 record. The record is
  // dropped: the archive is written afresh, with ZIP64 only where a value
  // does not fit its 32-bit field.
  if (!TakeZip64Values(e, &localOffset)) MissingZip64Values(r, e.name);
  e.localOffset = localOffset;
  e.centralExtra = WithoutZip64(e.centralExtra);
  if (diskStart != 0) RefuseMultiDisk(r.label);
  if (nameLength > ZIP_MAX_NAME) RefuseLongName(r.label, e.name);
  CheckFlagsAndMethod(r.label, e.name, e.flags, e.method, e.centralExtra);
  return e;
}

// The version needed to extract: 4.5 for ZIP64, 2.0 for deflate and the
// traditional encryption.
const uint16_t kVersionZip64 = 45, kVersionDeflate = 20;

// A local header's fields as the comparison with its central record sees
// them.
struct LocalFields {
  std::string name;
  uint16_t flags, method;
  uint32_t crc;
  uint64_t compressedSize, uncompressedSize;
};

std::string Hex(uint32_t value, int digits) {
  char text[16];
  snprintf(text, sizeof text, "0x%0*x", digits, value);
  return text;
}

std::string Bit(uint16_t flags, uint16_t bit) { return (flags & bit) ? "set" : "clear"; }

// The first field in which a local header departs from its central record,
// as "<field> (local X, central Y)"; "" when none does.
std::string Disagreement(const LocalFields& l, const ZipEntry& c, LocalHeaders mode) {
  auto both = [](const std::string& local, const std::string& central) {
    return " (local " + local + ", central " + central + ")";
  };
  if (!SameNameButSeparators(l.name, c.name)) return "the name" + both(Quoted(l.name), Quoted(c.name));
  if (l.method != c.method) return "the method" + both(std::to_string(l.method), std::to_string(c.method));
  const uint16_t differ = l.flags ^ c.flags;
  if (differ & ZIP_FLAG_ENCRYPTED)
    return "encryption, flag bit 0" + both(Bit(l.flags, ZIP_FLAG_ENCRYPTED), Bit(c.flags, ZIP_FLAG_ENCRYPTED));
  if (differ & ZIP_FLAG_DESCRIPTOR)
    return "the use of a data descriptor, flag bit 3" +
           both(Bit(l.flags, ZIP_FLAG_DESCRIPTOR), Bit(c.flags, ZIP_FLAG_DESCRIPTOR));
  if (differ) return "the flags" + both(Hex(l.flags, 4), Hex(c.flags, 4));
  // Ahead of a data descriptor a writer that streams has not got the values
  // yet: it leaves the sizes at 0, and in the CRC-32 field 0 or (Info-ZIP,
  // encrypting a stream) the time its check byte comes from.
  const bool deferred = mode == LOCAL_AS_WRITERS_LEAVE_THEM && (l.flags & ZIP_FLAG_DESCRIPTOR);
  if (l.crc != c.crc && !deferred) return "the CRC-32" + both(Hex(l.crc, 8), Hex(c.crc, 8));
  const struct {
    const char* field;
    uint64_t local;
    uint64_t central;
  } sizes[] = {{"the compressed size", l.compressedSize, c.compressedSize},
               {"the uncompressed size", l.uncompressedSize, c.uncompressedSize}};
  for (const auto& s : sizes)
    if (s.local != s.central && !(deferred && s.local == 0))
      return s.field + both(std::to_string(s.local), std::to_string(s.central));
  return "";
}

// The local sizes at 0xFFFFFFFF from the header's ZIP64 record, which holds
// both (uncompressed first) whenever one of them is there.
void TakeLocalZip64Sizes(const std::string& extra, LocalFields& l) {
  WalkExtra(extra, [&](uint16_t id, size_t at, size_t length) {
    if (id != ZIP_EXTRA_ZIP64 || length < 16) return;
    const uint8_t* p = (const uint8_t*)extra.data() + at;
    auto u64 = [](const uint8_t* q) { return (uint64_t)ReadLe32(q) | (uint64_t)ReadLe32(q + 4) << 32; };
    if (l.uncompressedSize == 0xFFFFFFFF) l.uncompressedSize = u64(p);
    if (l.compressedSize == 0xFFFFFFFF) l.compressedSize = u64(p + 8);
  });
}

// The local sizes as the stub takes them (ResolveZip64Sizes, from the
// first ZIP64 record, as many as two values); a size without its value stays
// at 0xFFFFFFFF, and so disagrees with its central record.
void TakeZip64SizesAsTheStub(const std::string& extra, LocalFields& l) {
  size_t data = std::string::npos, length = 0;
  WalkExtra(extra, [&](uint16_t id, size_t at, size_t n) {
    if (id == ZIP_EXTRA_ZIP64 && data == std::string::npos) data = at, length = n;
  });
  uint64_t values[2];
  int count = data == std::string::npos ? 0 : (int)std::min<size_t>(length / 8, 2);
  for (int i = 0; i < count; i++) values[i] = ReadLe64((const uint8_t*)extra.data() + data + 8 * i);
  uint64_t sizes[2] = {l.uncompressedSize, l.compressedSize};
  ResolveZip64Sizes(sizes, values, count);
  l.uncompressedSize = sizes[0];
  l.compressedSize = sizes[1];
}

// Completes an entry from its local header (real offset e.localOffset).
void ReadLocalHeader(const Reader& r, ZipEntry& e, uint64_t centralOffset) {
  // Every bound is taken as a room left below centralOffset: an offset
  // from a ZIP64 record may lie anywhere up to 2^64 - 1, where adding a
  // header's length would wrap round to a small number.
  uint64_t p = e.localOffset;
  if (p > centralOffset || centralOffset - p < ZIP_LOCAL_SIZE || ReadLe32(r.data + p) != ZIP_SIG_LOCAL)
    r.Damaged("no local header for " + Quoted(e.name) + " at offset " + std::to_string(p));
  const uint8_t* h = r.data + p;
  e.versionNeeded = ReadLe16(h + 4);
  uint16_t flags = ReadLe16(h + 6);
  uint16_t method = ReadLe16(h + 8);
  e.dosTime = ReadLe16(h + 10);
  e.dosDate = ReadLe16(h + 12);
  uint16_t nameLength = ReadLe16(h + 26), extraLength = ReadLe16(h + 28);
  // p + ZIP_LOCAL_SIZE lies at or below centralOffset: no wrap from here on.
  uint64_t dataStart = p + ZIP_LOCAL_SIZE + nameLength + extraLength;
  if (dataStart > centralOffset) r.Damaged("local header of " + Quoted(e.name) + " runs into the central directory");
  if (nameLength > ZIP_MAX_NAME) RefuseLongName(r.label, r.Bytes(p + ZIP_LOCAL_SIZE, nameLength));
  if (nameLength == 0)
    throw BuildError(r.label + ": entry " + Quoted(e.name) +
                     " has an empty name in its local header, which names no file");
  // The stub goes by the local header alone: one that says other than the
  // central record (a size that would send it elsewhere, say) is refused.
  // Agreeing, its method and flags are the central ones, checked there.
  LocalFields local{
      r.Bytes(p + ZIP_LOCAL_SIZE, nameLength), flags, method, ReadLe32(h + 14), ReadLe32(h + 18), ReadLe32(h + 22)};
  e.localExtra = r.Bytes(p + ZIP_LOCAL_SIZE + nameLength, extraLength);
  if (r.local == LOCAL_AS_WRITERS_LEAVE_THEM)
    TakeLocalZip64Sizes(e.localExtra, local);
  else
    TakeZip64SizesAsTheStub(e.localExtra, local);
  // The stub reads the AES field from the local header.
  AesField field;
  if (method == ZIP_METHOD_AES && !FindAesField(e.localExtra, &field))
    r.Damaged("the local header of " + Quoted(e.name) + " lacks the AES extra field (0x9901) of its central record");
  const std::string disagreement = Disagreement(local, e, r.local);
  if (!disagreement.empty())
    r.Damaged("local and central headers of " + Quoted(e.name) + " disagree on " + disagreement);
  // The sizes of the central record are the true ones; local ZIP64 sizes
  // only repeat them, and the writer adds its own where they are needed.
  // e.zip64 keeps what the stub will see: a data descriptor with 64-bit sizes.
  e.zip64 = ExtraHasRecord(e.localExtra, ZIP_EXTRA_ZIP64);
  if (e.zip64 || e.versionNeeded == kVersionZip64) {
    e.localExtra = WithoutZip64(e.localExtra);
    e.versionNeeded = kVersionDeflate;
  }
  if (e.compressedSize > centralOffset - dataStart)
    r.Damaged("data of " + Quoted(e.name) + " runs into the central directory");
  e.sourceOffset = dataStart;
}

// What the end record says of the central directory. With a ZIP64 locator
// in front of it, the ZIP64 end record (in its plain 56-byte form, on this
// disk) comes first, and the central directory ends there; a 32-bit field
// at its largest value then defers to the ZIP64 one. Writers add these
// records even when every value fits (zip -fz, zip reading from a pipe); an
// archive is refused only when a value does not fit the 32-bit fields.
struct Directory {
  uint64_t entries, entriesHere, size, recordedOffset;
  uint64_t end;  // where the directory ends: the end record or the ZIP64 one
};

Directory ReadDirectory(const Reader& r, uint64_t endRecord) {
  const uint8_t* end = r.data + endRecord;
  Directory d{ReadLe16(end + 10), ReadLe16(end + 8), ReadLe32(end + 12), ReadLe32(end + 16), endRecord};
  if (ReadLe16(end + 4) != 0 || ReadLe16(end + 6) != 0) RefuseMultiDisk(r.label);
  const bool deferred =
      d.entries == 0xFFFF || d.entriesHere == 0xFFFF || d.size == 0xFFFFFFFF || d.recordedOffset == 0xFFFFFFFF;
  if (endRecord < ZIP_ZIP64_LOCATOR_SIZE || ReadLe32(end - ZIP_ZIP64_LOCATOR_SIZE) != ZIP_SIG_ZIP64_LOCATOR) {
    if (deferred) BadZip64End(r);
    return d;
  }
  const uint64_t locator = endRecord - ZIP_ZIP64_LOCATOR_SIZE;
  if (ReadLe32(r.data + locator + 4) != 0 || ReadLe32(r.data + locator + 16) > 1) RefuseMultiDisk(r.label);
  if (locator < ZIP_ZIP64_END_SIZE) BadZip64End(r);
  const uint8_t* z64 = r.data + locator - ZIP_ZIP64_END_SIZE;
  auto u64 = [](const uint8_t* p) { return (uint64_t)ReadLe32(p) | (uint64_t)ReadLe32(p + 4) << 32; };
  if (ReadLe32(z64) != ZIP_SIG_ZIP64_END || u64(z64 + 4) != ZIP_ZIP64_END_SIZE - 12) BadZip64End(r);
  if (ReadLe32(z64 + 16) != 0 || ReadLe32(z64 + 20) != 0) RefuseMultiDisk(r.label);
  const Directory wide{u64(z64 + 32), u64(z64 + 24), u64(z64 + 40), u64(z64 + 48), locator - ZIP_ZIP64_END_SIZE};
  // Where both records give a value, they must agree.
  if ((d.entries != 0xFFFF && d.entries != wide.entries) ||
      (d.entriesHere != 0xFFFF && d.entriesHere != wide.entriesHere) || (d.size != 0xFFFFFFFF && d.size != wide.size) ||
      (d.recordedOffset != 0xFFFFFFFF && d.recordedOffset != wide.recordedOffset))
    r.Damaged("the end record and the ZIP64 end record disagree");
  return wide;
}

}  // namespace

ZipImage ReadZipImage(const uint8_t* data, uint64_t size, const std::string& label, LocalHeaders local) {
  Reader r{data, size, label, local};
  ZipImage z;
  z.endRecordOffset = FindEndRecord(r);
  const uint16_t commentLength = ReadLe16(data + z.endRecordOffset + 20);
  z.archiveEnd = z.endRecordOffset + ZIP_END_SIZE + commentLength;
  z.archive.comment = r.Bytes(z.endRecordOffset + ZIP_END_SIZE, commentLength);

  const Directory d = ReadDirectory(r, z.endRecordOffset);
  if (d.entriesHere != d.entries) RefuseMultiDisk(label);
  if (d.size > d.end) r.Damaged("central directory larger than the file");
  z.centralOffset = d.end - d.size;
  z.centralSize = d.size;
  if (z.centralOffset < d.recordedOffset) r.Damaged("central directory offset points past the directory");
  z.offsetShift = z.centralOffset - d.recordedOffset;

  uint64_t pos = z.centralOffset;
  for (uint64_t i = 0; i < d.entries; i++) {
    ZipEntry e = ReadCentralRecord(r, &pos, d.end);
    // A recorded offset lies before the recorded directory; one past it
    // would wrap round when shifted.
    if (e.localOffset >= d.recordedOffset)
      r.Damaged("no local header for " + Quoted(e.name) + " at offset " + std::to_string(e.localOffset));
    e.localOffset += z.offsetShift;
    ReadLocalHeader(r, e, z.centralOffset);
    z.archive.entries.push_back(std::move(e));
  }
  if (pos != d.end) r.Damaged("central directory size does not match its records");

  std::stable_sort(z.archive.entries.begin(), z.archive.entries.end(),
                   [](const ZipEntry& a, const ZipEntry& b) { return a.localOffset < b.localOffset; });
  z.archiveStart = z.archive.entries.empty() ? z.centralOffset : z.archive.entries.front().localOffset;
  return z;
}

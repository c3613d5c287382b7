#include "command/verify.h"

#include <string.h>

#include <vector>

#include "format/sfx_config.h"
#include "io/build_error.h"
#include "io/file_io.h"
#include "pe/pe_image.h"
#include "pe/pe_resources.h"
#include "pe/stub_crc.h"
#include "zip/append_bytes.h"
#include "zip/entry_data.h"
#include "zip/zip_reader.h"

namespace {

// Every failure of the read-back starts with this, also those that the PE and
// ZIP readers report.
const char kReadBack[] = "read-back check failed";

[[noreturn]] void Fail(const std::string& what) { throw BuildError(std::string(kReadBack) + ": " + what); }

void Expect(bool ok, const std::string& what) {
  if (!ok) Fail(what);
}

// Where the builder's bytes end: the whole file, or, once the file has been
// signed, the start of the signature appended after the last section (the
// certificate table must then run to the end of the file).
uint64_t BuiltEnd(const MappedFile& f) {
  PeLayout pe = ParsePeHeaders(f.data(), f.size(), kReadBack);
  Signature s = SignatureOf(f.data(), pe);
  if (!s.length) return f.size();
  Expect(s.offset % 8 == 0 && (uint64_t)s.offset + s.length == f.size(), "signature is not the end of the file");
  return s.offset;
}

// The section headers.
void CheckSections(const MappedFile& f, const ExpectedFile& x, uint64_t end) {
  PeLayout pe = ParsePeHeaders(f.data(), f.size(), kReadBack);
  Expect(pe.sectionCount == x.sectionCount, "section count");
  const uint8_t* sh = f.data() + pe.sectionTable + 40 * (pe.sectionCount - 1);
  Expect(end > x.headerTextOffset, "section data does not start at the header text");
  uint32_t length = (uint32_t)(end - x.headerTextOffset);
  Expect(memcmp(sh, kSfxSectionName, 8) == 0, "last section is not _sorvex_");
  Expect(ReadLe32(sh + 20) == x.headerTextOffset, "section data does not start at the header text");
  Expect(ReadLe32(sh + 16) == length && length % pe.fileAlignment == 0, "section raw size");
  Expect(ReadLe32(sh + 8) <= length && ReadLe32(sh + 8) > length - pe.fileAlignment, "section virtual size");
  uint32_t imageSize = ReadLe32(f.data() + pe.peOffset + 24 + 56);
  Expect(imageSize == AlignUp((uint64_t)ReadLe32(sh + 12) + ReadLe32(sh + 8), pe.sectionAlignment), "SizeOfImage");
}

// The resource tree, which Windows reads before the program runs (icon,
// manifest, version details), reads as a whole.
void CheckResources(const MappedFile& f) {
  PeLayout pe = ParsePeHeaders(f.data(), f.size(), kReadBack);
  ReadResources(f.data(), f.size(), pe, kReadBack);
}

// Last, since any damage anywhere shows in it.
void CheckPeChecksum(const MappedFile& f) {
  PeLayout pe = ParsePeHeaders(f.data(), f.size(), kReadBack);
  Expect(ReadLe32(f.data() + pe.checksumOffset) == PeChecksum(f.data(), f.size(), pe.checksumOffset), "PE checksum");
}

// SfxConfig, the stub CRC and the header text.
void CheckConfig(const MappedFile& f, const ExpectedFile& x) {
  Expect(FindConfigMarker(f.data(), x.archiveStart) == x.configOffset, "configuration block is not the first marker");
  const uint8_t* cfg = f.data() + x.configOffset;
  PeLayout pe = ParsePeHeaders(f.data(), f.size(), kReadBack);
  Expect(ReadLe32(cfg + SFXCFG_ARCHIVE_START) == x.archiveStart, "archiveStart");
  Expect(ReadLe32(cfg + SFXCFG_HEADER_TEXT) == x.headerTextOffset, "headerTextOffset");
  Expect(ReadLe32(cfg + SFXCFG_END_RECORD) == x.endRecordOffset, "endRecordOffset");
  Expect(ReadLe32(cfg + SFXCFG_TOTAL_SIZE) == (uint32_t)x.totalSize, "totalSize");
  Expect(ReadLe32(cfg + SFXCFG_TOTAL_SIZE_HIGH) == (uint32_t)(x.totalSize >> 32), "totalSizeHigh");
  Expect(ReadLe32(cfg + SFXCFG_FLAGS) == x.flags, "flags");
  Expect(ReadLe32(cfg + SFXCFG_LANGUAGES) == x.languagesOffset, "languagesOffset");
  Expect(ReadLe16(cfg + SFXCFG_COMPLETE) == 0xFFFF, "completeMarker");
  Expect(ReadLe32(cfg + SFXCFG_ENTRY_POINT) == pe.entryPoint, "entryPointRva");

  std::vector<uint8_t> head(f.data(), f.data() + x.archiveStart);
  uint32_t stored = ReadLe32(cfg + SFXCFG_STUB_CRC);
  if (x.stubCrc)
    Expect(stored == ComputeStubCrc(head, pe.arch, x.configOffset + SFXCFG_STUB_CRC, x.flags), "stub CRC");
  else
    Expect(stored == 0, "stubCrc is not 0");
  Expect(std::string((const char*)f.data() + x.headerTextOffset, x.archiveStart - x.headerTextOffset) == x.headerText,
         "header text");
}

// Walks the archive as the stub does, from archiveStart, steered by the
// signatures and the local headers only (each of which the reader has found
// to repeat its central record exactly), and checks each entry's data.
void WalkLikeTheStub(const MappedFile& f, const ExpectedFile& x, const ZipImage& zip) {
  uint64_t pos = x.archiveStart;
  size_t index = 0, encrypted = 0;
  for (;;) {
    Expect(pos + 4 <= zip.archiveEnd, "walk runs past the end record");
    uint32_t sig = ReadLe32(f.data() + pos);
    if (sig == ZIP_SIG_END) break;
    if (sig == ZIP_SIG_CENTRAL) {
      const uint8_t* h = f.data() + pos;
      pos += ZIP_CENTRAL_SIZE + ReadLe16(h + 28) + ReadLe16(h + 30) + ReadLe16(h + 32);
      continue;
    }
    // The ZIP64 end record, stepped over by its size, and its locator.
    if (sig == ZIP_SIG_ZIP64_END) {
      Expect(pos + 12 <= zip.archiveEnd, "ZIP64 end record runs past the end record");
      pos += 12 + ReadLe64(f.data() + pos + 4);
      continue;
    }
    if (sig == ZIP_SIG_ZIP64_LOCATOR) {
      pos += ZIP_ZIP64_LOCATOR_SIZE;
      continue;
    }
    Expect(sig == ZIP_SIG_LOCAL, "unexpected record at offset " + std::to_string(pos));
    Expect(index < zip.archive.entries.size() && zip.archive.entries[index].localOffset == pos,
           "local header at " + std::to_string(pos) + " is not in the central directory");
    const ZipEntry& e = zip.archive.entries[index++];
    const uint8_t* data = f.data() + e.sourceOffset;
    if (e.IsEncrypted())
      encrypted++;
    else if (std::string problem = EntryDataProblem(data, e); !problem.empty())
      Fail("entry " + Quoted(e.name) + " " + problem);
    pos = e.sourceOffset + e.compressedSize;
    if (e.HasDescriptor()) {
      Expect(ReadLe32(f.data() + pos) == ZIP_SIG_DESCRIPTOR, "data descriptor of " + Quoted(e.name));
      pos += ZIP_DESCRIPTOR_SIZE + (e.zip64 ? 8 : 0);
    }
  }
  Expect(pos == x.endRecordOffset, "walk ends away from the end record");
  Expect(index == x.entries, "walk found " + std::to_string(index) + " entries");
  if (encrypted)
    Warn(std::to_string(encrypted) +
         " encrypted entries were checked for layout only (no password to test their data)");
}

}  // namespace

void VerifyOutput(const std::string& path, const ExpectedFile& x) {
  MappedFile f(path);
  const uint64_t end = BuiltEnd(f);
  Expect(end > x.archiveStart, "file is shorter than its header");
  Expect(x.headerTextOffset <= x.archiveStart, "header text starts after archiveStart");
  Expect(x.archiveStart >= 0x40 && x.configOffset + SFX_CONFIG_SIZE <= x.archiveStart,
         "configuration block does not lie before archiveStart");
  CheckSections(f, x, end);
  CheckResources(f);
  CheckConfig(f, x);
  // The archive ends where the section's padding begins: read up to there,
  // so that a comment of any length leaves its end record in reach.
  Expect(x.archiveEnd <= end, "archive end past the file");
  ZipImage zip = ReadZipImage(f.data(), x.archiveEnd, kReadBack, LOCAL_AS_THE_STUB_READS_THEM);
  Expect(zip.offsetShift == 0, "archive offsets are not file offsets");
  Expect(zip.endRecordOffset == x.endRecordOffset, "end record offset");
  Expect(zip.archiveStart == x.archiveStart, "first local header is not at archiveStart");
  Expect(zip.archive.entries.size() == x.entries, "entry count");
  WalkLikeTheStub(f, x, zip);
  Expect(zip.archiveEnd == x.archiveEnd, "the end record's comment does not end the archive");
  for (uint64_t i = zip.archiveEnd; i < end; i++) Expect(f.data()[i] == 0, "padding after the end record");
  CheckPeChecksum(f);
}

ExpectedFile ExpectationsOf(const MappedFile& f) {
  ExpectedFile x;
  int64_t at = FindConfigMarker(f.data(), f.size());
  if (at < 0 || (uint64_t)at + SFX_CONFIG_SIZE > f.size()) Fail("no configuration block");
  const uint8_t* cfg = f.data() + at;
  x.configOffset = (uint32_t)at;
  x.sectionCount = ParsePeHeaders(f.data(), f.size(), "file").sectionCount;
  x.archiveStart = ReadLe32(cfg + SFXCFG_ARCHIVE_START);
  x.headerTextOffset = ReadLe32(cfg + SFXCFG_HEADER_TEXT);
  x.endRecordOffset = ReadLe32(cfg + SFXCFG_END_RECORD);
  x.totalSize = ReadLe32(cfg + SFXCFG_TOTAL_SIZE) | (uint64_t)ReadLe32(cfg + SFXCFG_TOTAL_SIZE_HIGH) << 32;
  x.flags = ReadLe32(cfg + SFXCFG_FLAGS);
  x.languagesOffset = ReadLe32(cfg + SFXCFG_LANGUAGES);
  x.stubCrc = ReadLe32(cfg + SFXCFG_STUB_CRC) != 0;
  if (x.headerTextOffset <= x.archiveStart && x.archiveStart <= f.size())
    x.headerText.assign((const char*)f.data() + x.headerTextOffset, x.archiveStart - x.headerTextOffset);
  x.archiveEnd = f.size() + 1;  // past the file, unless the end record is in it
  if ((uint64_t)x.endRecordOffset + ZIP_END_SIZE <= f.size())
    x.archiveEnd = x.endRecordOffset + ZIP_END_SIZE + ReadLe16(f.data() + x.endRecordOffset + 20);
  // The count and the sizes the archive records; when it cannot be read,
  // the read-back says why.
  if (x.archiveEnd <= f.size()) {
    try {
      ZipImage zip = ReadZipImage(f.data(), x.archiveEnd, "file", LOCAL_AS_THE_STUB_READS_THEM);
      uint64_t total = 0;
      for (const ZipEntry& e : zip.archive.entries) total += e.uncompressedSize;
      x.totalSize = total;
      x.entries = zip.archive.entries.size();
    } catch (const BuildError&) {
    }
  }
  return x;
}

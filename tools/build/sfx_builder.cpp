#include "sfx_builder.h"

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "archive_writer.h"
#include "build_error.h"
#include "entry_data.h"
#include "file_io.h"
#include "folder_source.h"
#include "le_bytes.h"
#include "pe_image.h"
#include "startup/sfx_config.h"
#include "stub_crc.h"
#include "verify.h"
#include "zip_reader.h"

// The stub seeks with signed 32-bit offsets: every byte of the file must lie
// below 2 GiB.
static const uint64_t kLastFileOffset = 0x7FFFFFFF;
static const uint64_t kStubSizeLimit = 64u << 20;
static const uint32_t kCompleteMarker = 0xFFFF;
// Where the balance bytes of the checksum go (the second reserved field of
// SfxConfig, which the stub never reads).
static const uint32_t kBalanceOffset = 44;
static const uint32_t kBalanceLength = 10;

// ---- Header text ---------------------------------------------------------------

static void CheckLength(const char* option, const std::string& text, size_t limit) {
  if (text.size() > limit)
    throw BuildError(std::string(option) + " text is " + std::to_string(text.size()) + " bytes; at most " +
                     std::to_string(limit) + " fit");
}

// Five NUL-terminated strings: folder, (unused), message, caption, info.
static std::string HeaderTextBlock(const BuildOptions& o) {
  CheckLength("--folder", o.folder, HEADER_FOLDER_LIMIT);
  CheckLength("--message", o.message, HEADER_MESSAGE_LIMIT);
  CheckLength("--caption", o.caption, HEADER_CAPTION_LIMIT);
  CheckLength("--info", o.info, HEADER_INFO_LIMIT);
  std::string block = o.folder + '\0' + '\0' + o.message + '\0' + o.caption + '\0' + o.info + '\0';
  if (block.size() > HEADER_TEXT_LIMIT)
    throw BuildError("header texts take " + std::to_string(block.size()) +
                     " bytes together with their terminators; at most " + std::to_string(HEADER_TEXT_LIMIT) +
                     " fit");
  return block;
}

// ---- The stub ------------------------------------------------------------------

static uint32_t FindConfigBlock(const std::vector<uint8_t>& stub, const std::string& label) {
  const uint8_t* marker = (const uint8_t*)SFX_CONFIG_MARKER;
  auto at = std::search(stub.begin(), stub.end(), marker, marker + SFX_MARKER_SIZE);
  if (at == stub.end()) throw BuildError(label + ": no configuration block (its marker is missing)");
  uint32_t offset = (uint32_t)(at - stub.begin());
  if (offset + SFX_CONFIG_SIZE > stub.size()) throw BuildError(label + ": configuration block cut short");
  if (GetU16(&stub[offset + SFXCFG_COMPLETE]) != 0 || GetU32(&stub[offset + SFXCFG_ARCHIVE_START]) != 0)
    throw BuildError(label + ": the configuration block is already filled (a self-extractor, not a stub)");
  return offset;
}

// ---- Input ---------------------------------------------------------------------

struct Input {
  std::unique_ptr<MappedFile> file;  // input archive (null for a folder)
  ZipArchive archive;
};

static Input LoadInput(const std::string& path) {
  Input in;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) throw BuildError("cannot find " + path + ": " + strerror(errno));
  if (S_ISDIR(st.st_mode)) {
    in.archive = CollectFolder(path);
  } else {
    in.file.reset(new MappedFile(path));
    in.archive = ReadZipImage(in.file->data(), in.file->size(), path).archive;
  }
  CheckEntryNames(path, in.archive);
  if (in.archive.entries.empty()) Warn(path + " holds no entries; the self-extractor will unzip nothing");
  return in;
}

// A folder entry's data means nothing to any reader, and the stub, which
// skips only the data of folder entries that claim no uncompressed bytes,
// would stop at it: such entries are written without their data.
static void DropFolderData(ZipArchive& archive) {
  for (ZipEntry& e : archive.entries) {
    if (!e.IsFolder() || e.compressedSize == 0) continue;
    Warn("entry " + Quoted(e.name) + " is a folder but carries " + std::to_string(e.compressedSize) +
         " bytes of data; it is written as a plain folder, without them");
    e.compressedSize = e.uncompressedSize = e.crc = 0;
    e.method = ZIP_METHOD_STORED;
    e.flags &= (uint16_t) ~(ZIP_FLAG_ENCRYPTED | ZIP_FLAG_DESCRIPTOR | ZIP_FLAG_STRONG_ENCRYPTION);
  }
}

// Without the password prompt the Unzip command asks for no password, and
// the first encrypted entry ends the run: the prompt is switched on unless
// the user said --no-password-prompt.
static uint32_t FlagsForEntries(const BuildOptions& o, const ZipArchive& archive) {
  size_t encrypted = 0;
  for (const ZipEntry& e : archive.entries) encrypted += e.IsEncrypted();
  if (!encrypted || (o.flags & SFX_PASSWORD)) return o.flags;
  if (o.noPasswordPrompt) {
    Warn(std::to_string(encrypted) + " entries are encrypted, and --no-password-prompt was given: the "
         "self-extractor will stop at the first of them with \"No password specified\"");
    return o.flags;
  }
  Note(std::to_string(encrypted) + " entries are encrypted: the self-extractor asks for the password "
       "(--password-prompt is implied; --no-password-prompt turns it off)");
  return o.flags | SFX_PASSWORD;
}

// Tests every entry of an input archive before anything is written, so that
// damaged data is reported as such (not as a failed read-back).
static void CheckInputData(const Input& in, const std::string& path) {
  if (!in.file) return;
  for (const ZipEntry& e : in.archive.entries) {
    if (e.IsEncrypted()) continue;  // no password to test the data with
    std::string problem = EntryDataProblem(in.file->data() + e.sourceOffset, e);
    if (!problem.empty()) throw BuildError(path + ": damaged ZIP archive: entry " + Quoted(e.name) + " " + problem);
  }
}

// ---- Building ------------------------------------------------------------------

// For the tests of the read-back only: SORVEX_BUILD_DAMAGE_AT=offset flips
// the bits of one byte of the finished file before it is checked.
static void DamageForTests(OutputFile& out) {
  const char* at = getenv("SORVEX_BUILD_DAMAGE_AT");
  if (!at) return;
  uint64_t offset = strtoull(at, nullptr, 0);
  MappedFile written(out.temporaryPath());
  if (offset >= written.size()) return;
  uint8_t damaged = (uint8_t)~written.data()[offset];
  out.WriteAt(offset, &damaged, 1);
}

BuildReport BuildSelfExtractor(const BuildOptions& o) {
  const std::string headerText = HeaderTextBlock(o);
  std::string stubBytes = ReadSmallFile(o.stub, kStubSizeLimit);
  std::vector<uint8_t> head(stubBytes.begin(), stubBytes.end());
  const PeLayout pe = ParseStub(head, o.stub);
  if (!o.arch.empty() && o.arch != StubArchName(pe.arch))
    throw BuildError(o.stub + ": an " + StubArchName(pe.arch) + " stub, but --arch " + o.arch + " was asked for");
  // The stub finds its section table at a fixed distance from the PE header.
  const uint32_t standardOptionalHeader = SectionTableDistance(pe.arch) - 24;
  if ((o.flags & SFX_CRC_FROM_SECTIONS) && pe.optionalHeaderSize != standardOptionalHeader)
    throw BuildError(o.stub + ": --crc-from-sections needs the standard " + std::to_string(standardOptionalHeader) +
                     "-byte optional header");
  const uint32_t config = FindConfigBlock(head, o.stub);

  Input in = LoadInput(o.input);
  DropFolderData(in.archive);
  const uint32_t flags = FlagsForEntries(o, in.archive);
  const uint32_t rawOffset = (uint32_t)AlignUp(head.size(), pe.fileAlignment);
  head.resize(rawOffset, 0);
  head.insert(head.end(), headerText.begin(), headerText.end());
  const uint32_t archiveStart = (uint32_t)head.size();
  if (in.file && archiveStart + ArchiveSizeBound(in.archive) > kLastFileOffset + 1)
    throw BuildError("archive too large: the self-extractor would exceed 2 GiB, the most the stub can address");
  CheckInputData(in, o.input);

  OutputFile out(o.output);
  out.Write(head.data(), head.size());
  ArchiveLayout layout = WriteArchive(out, in.archive, in.file ? in.file->data() : nullptr, kLastFileOffset + 1);
  const uint32_t sectionLength = (uint32_t)(layout.end - rawOffset);
  out.Write(std::string(AlignUp(sectionLength, pe.fileAlignment) - sectionLength, '\0'));

  uint32_t totalSize = (uint32_t)layout.totalUncompressed;
  if (layout.totalUncompressed > 0xFFFFFFFFull) {
    Warn("the entries hold more than 4 GiB in all; the progress meter counts only up to 4 GiB");
    totalSize = 0xFFFFFFFF;
  }
  AddSfxSection(head, pe, rawOffset, sectionLength);
  uint8_t* cfg = &head[config];
  PutU32(cfg + SFXCFG_ARCHIVE_START, archiveStart);
  PutU32(cfg + SFXCFG_HEADER_TEXT, rawOffset);
  PutU32(cfg + SFXCFG_END_RECORD, (uint32_t)layout.endRecordOffset);
  PutU32(cfg + SFXCFG_TOTAL_SIZE, totalSize);
  PutU32(cfg + SFXCFG_FLAGS, flags);
  PutU16(cfg + SFXCFG_COMPLETE, kCompleteMarker);
  PutU32(cfg + SFXCFG_ENTRY_POINT, pe.entryPoint);
  out.WriteAt(0, head.data(), head.size());

  // The checksum and the stub CRC, in the order their regions allow.
  auto fileChecksum = [&]() {
    MappedFile written(out.temporaryPath());
    return PeChecksum(written.data(), written.size(), pe.checksumOffset);
  };
  uint32_t stubCrc = 0;
  if (o.noCrc) {
    PutU32(&head[pe.checksumOffset], fileChecksum());
  } else if (flags & SFX_CRC_FROM_SECTIONS) {
    stubCrc = ComputeStubCrc(head, pe.arch, config + SFXCFG_STUB_CRC, flags);
    PutU32(cfg + SFXCFG_STUB_CRC, stubCrc);
    out.WriteAt(0, head.data(), head.size());
    PutU32(&head[pe.checksumOffset], fileChecksum());
  } else {
    PutU32(&head[pe.checksumOffset], fileChecksum());
    stubCrc = ComputeStubCrc(head, pe.arch, config + SFXCFG_STUB_CRC, flags);
    PutU32(cfg + SFXCFG_STUB_CRC, stubCrc);
    BalanceChecksum(head, config + kBalanceOffset, kBalanceLength,
                    WordSumOf(cfg + SFXCFG_STUB_CRC, 4, config + SFXCFG_STUB_CRC));
  }
  out.WriteAt(0, head.data(), head.size());

  DamageForTests(out);

  ExpectedFile expected;
  expected.configOffset = config;
  expected.sectionCount = pe.sectionCount + 1;
  expected.archiveStart = archiveStart;
  expected.headerTextOffset = rawOffset;
  expected.endRecordOffset = (uint32_t)layout.endRecordOffset;
  expected.archiveEnd = layout.end;
  expected.totalSize = totalSize;
  expected.flags = flags;
  expected.stubCrc = !o.noCrc;
  expected.headerText = headerText;
  expected.entries = in.archive.entries.size();
  VerifyOutput(out.temporaryPath(), expected);
  uint64_t fileSize = out.position();
  out.Commit();

  BuildReport report;
  report.arch = StubArchName(pe.arch);
  report.entries = in.archive.entries.size();
  report.archiveStart = archiveStart;
  report.endRecordOffset = (uint32_t)layout.endRecordOffset;
  report.totalSize = totalSize;
  report.stubCrc = stubCrc;
  report.fileSize = fileSize;
  return report;
}

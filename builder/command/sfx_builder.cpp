#include "command/sfx_builder.h"

#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "command/languages.h"
#include "command/progress.h"
#include "command/verify.h"
#include "format/run_command.h"
#include "format/sfx_config.h"
#include "io/build_error.h"
#include "io/file_io.h"
#include "pe/pe_image.h"
#include "pe/stub_crc.h"
#include "pe/stub_resources.h"
#include "zip/aes_entry.h"
#include "zip/append_bytes.h"
#include "zip/archive_writer.h"
#include "zip/entry_data.h"
#include "zip/folder_source.h"
#include "zip/name_text.h"
#include "zip/zip_reader.h"

// The archive lies in the image's last section, and Windows starts no image
// of 2 GiB or more (Microsoft documents executable images, EXE and DLL, as
// restricted to 2 GiB): every byte of the file must lie below 2 GiB. Beyond
// that the way is a spanned set (--span).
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

static const unsigned kUtf8CodePage = 65001;

static bool HasNonAscii(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return (unsigned char)c > 0x7F; });
}

// A header text as the self-extractor will hold it: in the code page asked
// for, or as given. Texts typed here are UTF-8, and the self-extractor shows
// texts marked as UTF-8 rightly on every system (converted into the legacy
// code page where its process code page is not UTF-8); bytes that are not
// UTF-8 are kept for the legacy code page, unmarked.
static std::string StoredText(const BuildOptions& o, const char* option, const std::string& text, size_t limit) {
  std::string stored = text;
  if (o.textCodePage) stored = TextInCodePage(text, o.textCodePage, option);
  CheckLength(option, stored, limit);
  return stored;
}

// True when the header texts go as UTF-8 with the mark (SFX_TEXTS_UTF8):
// no legacy code page named, and every text UTF-8 with some non-ASCII one.
static bool TextsMarkedUtf8(const BuildOptions& o) {
  if (o.textCodePage && o.textCodePage != kUtf8CodePage) return false;
  bool nonAscii = false;
  for (const std::string* text : {&o.folder, &o.run, &o.message, &o.caption, &o.info}) {
    if (!IsUtf8(*text)) return false;
    nonAscii = nonAscii || HasNonAscii(*text);
  }
  return nonAscii;
}

void CheckRunCommand(const std::string& command) {
  RunCommandParts parts;
  SplitRunCommand(command.c_str(), &parts);
  const std::string program(parts.program, parts.programLength);
  switch (JudgeRunCommand(command.c_str())) {
    case RUN_COMMAND_SOUND:
      return;
    case RUN_COMMAND_NO_PROGRAM:
      throw BuildError("--run needs a program");
    case RUN_COMMAND_OPEN_QUOTE:
      throw BuildError("--run: the program's quote is never closed: " + command);
    case RUN_COMMAND_ABSOLUTE:
      throw BuildError("--run names a program inside the extraction folder, not an absolute path: " + program);
    case RUN_COMMAND_CLIMBS:
      throw BuildError(
          "--run: the program may not climb out of the extraction folder (a part of its path is "
          "made only of dots and spaces): " +
          program);
    case RUN_COMMAND_KIND:
      throw BuildError("--run takes a .exe, .msi, .cmd or .bat program, not " + program);
    case RUN_COMMAND_CHARACTER:
      throw BuildError(
          "--run: the program's name may not hold a control character or any of * ? \" < > |, nor "
          "for a .cmd or .bat a %, which cmd.exe would expand: " +
          program);
  }
}

// The command without its leading spaces: the stub takes its first byte as
// the start of the program's name.
static std::string RunCommandAsStored(const std::string& command) {
  size_t start = command.find_first_not_of(' ');
  return start == std::string::npos ? "" : command.substr(start);
}

// Five NUL-terminated strings: folder, the program to run (empty without
// --run), message, caption, info.
static std::string HeaderTextBlock(const BuildOptions& o) {
  std::string block = StoredText(o, "--folder", o.folder, HEADER_FOLDER_LIMIT) + '\0' +
                      StoredText(o, "--run", RunCommandAsStored(o.run), HEADER_RUN_LIMIT) + '\0' +
                      StoredText(o, "--message", o.message, HEADER_MESSAGE_LIMIT) + '\0' +
                      StoredText(o, "--caption", o.caption, HEADER_CAPTION_LIMIT) + '\0' +
                      StoredText(o, "--info", o.info, HEADER_INFO_LIMIT) + '\0';
  if (block.size() > HEADER_TEXT_LIMIT)
    throw BuildError("header texts take " + std::to_string(block.size()) +
                     " bytes together with their terminators; at most " + std::to_string(HEADER_TEXT_LIMIT) + " fit");
  return block;
}

// ---- The stub ------------------------------------------------------------------

static uint32_t FindConfigBlock(const std::vector<uint8_t>& stub, const std::string& label) {
  int64_t at = FindConfigMarker(stub.data(), stub.size());
  if (at < 0) throw BuildError(label + ": no configuration block (its marker is missing)");
  uint32_t offset = (uint32_t)at;
  if (offset + SFX_CONFIG_SIZE > stub.size()) throw BuildError(label + ": configuration block cut short");
  if (ReadLe16(&stub[offset + SFXCFG_COMPLETE]) != 0 || ReadLe32(&stub[offset + SFXCFG_ARCHIVE_START]) != 0)
    throw BuildError(label + ": the configuration block is already filled (a self-extractor, not a stub)");
  return offset;
}

// ---- Input ---------------------------------------------------------------------

struct Input {
  std::unique_ptr<MappedFile> file;  // input archive (null for a folder)
  ZipArchive archive;
};

static Input LoadInput(const BuildOptions& o) {
  const std::string& path = o.input;
  Input in;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) throw BuildError("cannot find " + path + ": " + strerror(errno));
  if (S_ISDIR(st.st_mode)) {
    in.archive = CollectFolder(path, o.times);
  } else {
    in.file.reset(new MappedFile(path));
    in.archive = ReadZipImage(in.file->data(), in.file->size(), path).archive;
    if (!o.keepNames) {
      size_t converted = ConvertOemNames(in.archive, o.nameCodePage);
      if (converted)
        Note(std::to_string(converted) + " unmarked name" + (converted == 1 ? "" : "s") +
             " made on MS-DOS or Windows converted from code page " + std::to_string(o.nameCodePage) +
             " to UTF-8 (--keep-names keeps their bytes)");
    }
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
  size_t encrypted = 0, traditional = 0;
  for (const ZipEntry& e : archive.entries) {
    encrypted += e.IsEncrypted();
    traditional += e.IsEncrypted() && e.method != ZIP_METHOD_AES;
  }
  if (traditional)
    Warn(std::to_string(traditional) +
         " entries use the traditional ZIP encryption, which is weak: its keys can be recovered from a few "
         "known bytes of a file. Encrypt the unencrypted files with --encrypt aes256 --password-file FILE instead");
  // Encrypting, the builder asks for the password itself.
  if (!o.encrypt.empty()) return o.flags | SFX_PASSWORD;
  if (!encrypted || (o.flags & SFX_PASSWORD)) return o.flags;
  if (o.noPasswordPrompt) {
    Warn(std::to_string(encrypted) +
         " entries are encrypted, and --no-password-prompt was given: the "
         "self-extractor will stop at the first of them with \"No password specified\"");
    return o.flags;
  }
  Note(std::to_string(encrypted) +
       " entries are encrypted: the self-extractor asks for the password "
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

// Reads the input and settles what it gets: folder entries without data and
// the flags that its entries need.
static Input PrepareInput(const BuildOptions& o, uint32_t* flags) {
  Input in = LoadInput(o);
  DropFolderData(in.archive);
  if (!o.encrypt.empty())
    for (const ZipEntry& e : in.archive.entries)
      if (e.IsEncrypted())
        throw BuildError(o.input + ": entry " + Quoted(e.name) +
                         " is encrypted already; --encrypt takes an archive without encryption, or a folder");
  *flags = FlagsForEntries(o, in.archive);
  return in;
}

// An input archive must fit below the 2 GiB that Windows starts (checked
// before its data is read; a folder's data is checked while it is written).
static void CheckArchiveFits(const Input& in, uint32_t archiveStart, bool encrypt) {
  // Encrypted, an entry carries its salt, verifier and code, and the 0x9901
  // field in both headers.
  const uint64_t added = encrypt ? in.archive.entries.size() * (AesEncryptor::kOverhead + 2 * 11) : 0;
  if (in.file) CheckOutputLimit(archiveStart + ArchiveSizeBound(in.archive) + added, kLastFileOffset + 1);
}

// ---- Building ------------------------------------------------------------------

// The stub as read, checked against the options, and its configuration block.
struct Stub {
  std::vector<uint8_t> head;  // grows into the file up to archiveStart
  PeLayout pe;
  uint32_t config = 0;  // file offset of SfxConfig
};

static Stub LoadStub(const BuildOptions& o) {
  Stub s;
  std::string bytes = ReadSmallFile(o.stub, kStubSizeLimit);
  s.head.assign(bytes.begin(), bytes.end());
  s.pe = ParseStub(s.head, o.stub);
  if (!o.arch.empty() && o.arch != StubArchName(s.pe.arch))
    throw BuildError(o.stub + ": an " + StubArchName(s.pe.arch) + " stub, but --arch " + o.arch + " was asked for");
  // The stub finds its section table at a fixed distance from the PE header.
  const uint32_t standardOptionalHeader = SectionTableDistance(s.pe.arch) - 24;
  if ((o.flags & SFX_CRC_FROM_SECTIONS) && s.pe.optionalHeaderSize != standardOptionalHeader)
    throw BuildError(o.stub + ": --crc-from-sections needs the standard " + std::to_string(standardOptionalHeader) +
                     "-byte optional header");
  // The resource section may grow or shrink, and with it the image: the
  // layout is read again before the new section goes after it.
  if (o.resources.Any()) {
    ApplyResourceOptions(s.head, s.pe, o.resources, o.stub);
    s.pe = ParseStub(s.head, o.stub);
  }
  s.config = FindConfigBlock(s.head, o.stub);
  return s;
}

// Where the parts of the new section lie.
struct Placement {
  uint32_t rawOffset = 0;        // the section's data: the header text
  uint32_t languagesOffset = 0;  // the language block behind it; 0: none
  uint32_t archiveStart = 0;
  ArchiveLayout layout;
  uint64_t totalSize = 0;  // for SfxConfig: the uncompressed sizes
};

// The section's data starts on a boundary of this many bytes in the file (a
// multiple of every file alignment up to it): a page. A loader that maps the
// image from the file maps a section that starts on a page, and reads every
// other one into memory whole before the program starts; Wine's reads 13 MB
// of archive in 40 ms, and a gigabyte for a file that holds one.
enum : uint32_t { kSectionStartAlignment = 4096 };

// Pads the stub to the section's start and appends the header text and the
// language block; the head then ends at archiveStart.
static Placement PlaceHeaderText(Stub& s, const std::string& headerText, const std::string& languages) {
  Placement p;
  p.rawOffset = (uint32_t)AlignUp(s.head.size(), std::max<uint32_t>(s.pe.fileAlignment, kSectionStartAlignment));
  s.head.resize(p.rawOffset, 0);
  s.head.insert(s.head.end(), headerText.begin(), headerText.end());
  if (!languages.empty()) p.languagesOffset = (uint32_t)s.head.size();
  s.head.insert(s.head.end(), languages.begin(), languages.end());
  p.archiveStart = (uint32_t)s.head.size();
  return p;
}

// Writes the head as it stands, the archive and the section's padding, and
// describes the new section in the head.
static void WriteBody(OutputFile& out, Stub& s, Input& in, Placement& p, const BuildOptions& o,
                      AesEncryptor* encryptor) {
  out.Write(s.head.data(), s.head.size());
  uint64_t bytes = 0;
  for (const ZipEntry& e : in.archive.entries) bytes += SourceDataSize(e);
  Progress progress(o.progress, in.archive.entries.size(), bytes);
  p.layout = WriteArchive(out, in.archive, in.file ? in.file->data() : nullptr, kLastFileOffset + 1, o.compression,
                          progress, encryptor);
  progress.Finish();
  const uint32_t sectionLength = (uint32_t)(p.layout.end - p.rawOffset);
  out.Write(std::string(AlignUp(sectionLength, s.pe.fileAlignment) - sectionLength, '\0'));
  p.totalSize = p.layout.totalUncompressed;
  AddSfxSection(s.head, s.pe, p.rawOffset, sectionLength);
}

// Every field of SfxConfig but stubCrc.
static void FillConfig(Stub& s, const Placement& p, uint32_t flags) {
  uint8_t* cfg = &s.head[s.config];
  WriteLe32(cfg + SFXCFG_ARCHIVE_START, p.archiveStart);
  WriteLe32(cfg + SFXCFG_HEADER_TEXT, p.rawOffset);
  WriteLe32(cfg + SFXCFG_END_RECORD, (uint32_t)p.layout.endRecordOffset);
  WriteLe32(cfg + SFXCFG_TOTAL_SIZE, (uint32_t)p.totalSize);
  WriteLe32(cfg + SFXCFG_TOTAL_SIZE_HIGH, (uint32_t)(p.totalSize >> 32));
  WriteLe32(cfg + SFXCFG_LANGUAGES, p.languagesOffset);
  WriteLe32(cfg + SFXCFG_FLAGS, flags);
  WriteLe16(cfg + SFXCFG_COMPLETE, kCompleteMarker);
  WriteLe32(cfg + SFXCFG_ENTRY_POINT, s.pe.entryPoint);
}

// The checksum and the stub CRC, in the order their regions allow; the head
// goes into the file with both. Returns the stub CRC (0 with --no-crc).
static uint32_t Seal(OutputFile& out, Stub& s, uint32_t flags, bool noCrc) {
  out.WriteAt(0, s.head.data(), s.head.size());
  auto fileChecksum = [&]() {
    MappedFile written(out.temporaryPath());
    return PeChecksum(written.data(), written.size(), s.pe.checksumOffset);
  };
  uint8_t* cfg = &s.head[s.config];
  uint32_t stubCrc = 0;
  if (noCrc) {
    WriteLe32(&s.head[s.pe.checksumOffset], fileChecksum());
  } else if (flags & SFX_CRC_FROM_SECTIONS) {
    stubCrc = ComputeStubCrc(s.head, s.pe.arch, s.config + SFXCFG_STUB_CRC, flags);
    WriteLe32(cfg + SFXCFG_STUB_CRC, stubCrc);
    out.WriteAt(0, s.head.data(), s.head.size());
    WriteLe32(&s.head[s.pe.checksumOffset], fileChecksum());
  } else {
    WriteLe32(&s.head[s.pe.checksumOffset], fileChecksum());
    stubCrc = ComputeStubCrc(s.head, s.pe.arch, s.config + SFXCFG_STUB_CRC, flags);
    WriteLe32(cfg + SFXCFG_STUB_CRC, stubCrc);
    BalanceChecksum(s.head, s.config + kBalanceOffset, kBalanceLength,
                    WordSumOf(cfg + SFXCFG_STUB_CRC, 4, s.config + SFXCFG_STUB_CRC));
  }
  out.WriteAt(0, s.head.data(), s.head.size());
  return stubCrc;
}

BuildReport BuildSelfExtractor(const BuildOptions& o) {
  const std::string headerText = HeaderTextBlock(o);
  Stub stub = LoadStub(o);
  uint32_t flags = 0;
  Input in = PrepareInput(o, &flags);
  if (TextsMarkedUtf8(o)) flags |= SFX_TEXTS_UTF8;
  const std::string languages = LanguageBlock(o.languages.empty() ? KnownLanguageTags() : o.languages);
  Placement place = PlaceHeaderText(stub, headerText, languages);
  CheckArchiveFits(in, place.archiveStart, !o.encrypt.empty());
  CheckInputData(in, o.input);
  std::unique_ptr<AesEncryptor> encryptor;
  if (!o.encrypt.empty()) encryptor.reset(new AesEncryptor(ReadPasswordFile(o.passwordFile)));

  OutputFile out(o.output);
  WriteBody(out, stub, in, place, o, encryptor.get());
  FillConfig(stub, place, flags);
  const uint32_t stubCrc = Seal(out, stub, flags, o.noCrc);

  ExpectedFile expected;
  expected.configOffset = stub.config;
  expected.sectionCount = stub.pe.sectionCount + 1;
  expected.archiveStart = place.archiveStart;
  expected.headerTextOffset = place.rawOffset;
  expected.endRecordOffset = (uint32_t)place.layout.endRecordOffset;
  expected.archiveEnd = place.layout.end;
  expected.totalSize = place.totalSize;
  expected.flags = flags;
  expected.stubCrc = !o.noCrc;
  expected.headerText = headerText + languages;
  expected.languagesOffset = place.languagesOffset;
  expected.entries = in.archive.entries.size();
  VerifyOutput(out.temporaryPath(), expected);
  // Signed after the read-back, which checks the file as the builder wrote
  // it; the signature only appends its table and changes PE header fields
  // that SFX_CRC_FROM_SECTIONS leaves out of the stub CRC.
  if (!o.signing.certificate.empty()) SignFile(out.temporaryPath(), o.signing);
  out.Commit();

  BuildReport report;
  report.arch = StubArchName(stub.pe.arch);
  report.entries = in.archive.entries.size();
  report.archiveStart = place.archiveStart;
  report.endRecordOffset = expected.endRecordOffset;
  report.totalSize = place.totalSize;
  report.stubCrc = stubCrc;
  report.fileSize = out.position();
  return report;
}

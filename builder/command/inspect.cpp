/*
 * Prints what a self-extractor holds and whether its start-up would succeed. ListSelfExtractor
 * maps the file, parses its PE headers and copies the configuration block into a Config. It then
 * prints the summary, flags, texts, languages, resources, ZIP entries, start-up checks and
 * read-back, in that order. Each later section catches its own BuildError and prints the reason,
 * so one unreadable part does not hide the rest. The result joins the checks' verdict with a
 * soundness flag, which the languages, resources, entries and read-back sections each clear when
 * they fail.
 */
#include "command/inspect.h"

#include <string.h>

#include <map>
#include <vector>

#include "command/languages.h"
#include "command/verify.h"
#include "format/sfx_config.h"
#include "io/build_error.h"
#include "io/file_io.h"
#include "pe/execution_level.h"
#include "pe/icon_file.h"
#include "pe/pe_image.h"
#include "pe/pe_resources.h"
#include "pe/stub_crc.h"
#include "pe/unicode_text.h"
#include "pe/version_info.h"
#include "zip/aes_field.h"
#include "zip/append_bytes.h"
#include "zip/name_text.h"
#include "zip/zip_reader.h"

namespace {

struct FlagName {
  uint32_t bit;
  const char* name;
};
// The order here is the order in which names appear in the flags line.
const FlagName kFlagNames[] = {
    {SFX_OVERWRITE, "OVERWRITE"},
    {SFX_CAPTION, "CAPTION"},
    {SFX_PASSWORD, "PASSWORD"},
    {SFX_AUTO, "AUTO"},
    {SFX_CRC_FROM_SECTIONS, "CRC_FROM_SECTIONS"},
    {SFX_SPANNED, "SPANNED"},
    {SFX_EXE_VOLUMES, "EXE_VOLUMES"},
    {SFX_TITLE_FROM_CAPTION, "TITLE_FROM_CAPTION"},
    {SFX_STARTUP_BUTTONS, "STARTUP_BUTTONS"},
    {SFX_STARTUP_OKCANCEL, "STARTUP_OKCANCEL"},
    {SFX_RUN, "RUN"},
    {SFX_TEMP, "TEMP"},
    {SFX_SILENT, "SILENT"},
};

// Named bits come first, separated by spaces; bits that no entry claims follow as one hex value
// marked (no meaning); flags of 0 give "none".
std::string FlagNames(uint32_t flags) {
  std::string names;
  for (const FlagName& f : kFlagNames) {
    if (!(flags & f.bit)) continue;
    names += (names.empty() ? "" : " ") + std::string(f.name);
    // Clearing each named bit leaves only the unnamed bits for the hex tail below.
    flags &= ~f.bit;
  }
  if (flags) {
    char rest[32];
    snprintf(rest, sizeof rest, "0x%x (no meaning)", flags);
    names += (names.empty() ? "" : " ") + std::string(rest);
  }
  return names.empty() ? "none" : names;
}

// The fields of SfxConfig as the stub reads them.
struct Config {
  uint32_t offset, stubCrc, archiveStart, headerText, endRecord, flags, entryPoint, languages;
  // Joined from the low and high 32-bit words.
  uint64_t totalSize;  // both halves
  uint16_t complete;
};

// Takes the first marker anywhere in the file and throws when there is none or when the block
// would run past the end of the file; the bound is checked before any field is read.
Config ReadConfig(const MappedFile& f, const std::string& path) {
  int64_t found = FindConfigMarker(f.data(), f.size());
  if (found < 0) throw BuildError(path + ": no configuration block (not a self-extractor)");
  Config c;
  c.offset = (uint32_t)found;
  const uint8_t* at = f.data() + found;
  if (c.offset + SFX_CONFIG_SIZE > f.size()) throw BuildError(path + ": configuration block cut short");
  c.stubCrc = ReadLe32(at + SFXCFG_STUB_CRC);
  c.archiveStart = ReadLe32(at + SFXCFG_ARCHIVE_START);
  c.headerText = ReadLe32(at + SFXCFG_HEADER_TEXT);
  c.endRecord = ReadLe32(at + SFXCFG_END_RECORD);
  c.totalSize = ReadLe32(at + SFXCFG_TOTAL_SIZE) | (uint64_t)ReadLe32(at + SFXCFG_TOTAL_SIZE_HIGH) << 32;
  c.flags = ReadLe32(at + SFXCFG_FLAGS);
  c.languages = ReadLe32(at + SFXCFG_LANGUAGES);
  c.complete = ReadLe16(at + SFXCFG_COMPLETE);
  c.entryPoint = ReadLe32(at + SFXCFG_ENTRY_POINT);
  return c;
}

// ---- The checks of the start-up ------------------------------------------------
// Each returns "" when the stub would pass it, else why it would not.

std::string StubCrcProblem(const MappedFile& f, const Config& c, StubArch arch) {
  if (c.archiveStart > f.size()) return "archiveStart lies past the end of the file";
  // A copy of only the bytes before the archive, so the marker search and the CRC below see just
  // what the stub reads.
  std::vector<uint8_t> head(f.data(), f.data() + c.archiveStart);
  // The stub finds the block in the bytes it reads by the first marker.
  int64_t at = FindConfigMarker(head.data(), head.size());
  if (at < 0) return "no configuration block before archiveStart";
  uint32_t field = (uint32_t)at + SFXCFG_STUB_CRC;
  // Both the four bytes of the CRC field and the first 0x40 bytes must lie in head before the
  // covered start is computed.
  if (field + 4 > head.size() || head.size() < 0x40) return "the covered region is too short";
  // The start depends on arch and flags; with SFX_CRC_FROM_SECTIONS it is the section table, as
  // the summary line prints.
  uint32_t start = StubCrcStart(head.data(), arch, c.flags);
  if (start > head.size()) return "the covered region starts past archiveStart";
  uint32_t crc = ComputeStubCrc(head, arch, field, c.flags);
  // A mismatch reports the value the bytes actually give, so it can be set beside the stored
  // stubCrc printed in the summary.
  if (crc != c.stubCrc) {
    char text[80];
    snprintf(text, sizeof text, "the covered bytes give %08x", crc);
    return text;
  }
  return "";
}

// Only the range is checked: the text block is the bytes from headerText up to archiveStart.
std::string HeaderTextProblem(const MappedFile& f, const Config& c) {
  if (c.headerText > c.archiveStart || c.archiveStart > f.size()) return "the block lies outside the file";
  return "";
}

std::string EndRecordProblem(const MappedFile& f, const Config& c) {
  // Widened to 64 bits so an offset near 4 GiB cannot wrap past the bound.
  if ((uint64_t)c.endRecord + 4 > f.size()) return "endRecordOffset lies past the end of the file";
  if (ReadLe32(f.data() + c.endRecord) != ZIP_SIG_END) return "no end record at endRecordOffset";
  return "";
}

std::string EntryPointProblem(const MappedFile& f, const Config& c) {
  // Offset 0x3C holds the PE header's offset. pe + 44 must fit both the signature and the 4-byte
  // entry point read at pe + 40, which is 4 bytes of signature, then the 20-byte COFF header, then
  // 16 bytes into the optional header.
  uint32_t pe = ReadLe32(f.data() + 0x3C);
  if ((uint64_t)pe + 44 > f.size() || memcmp(f.data() + pe, "PE\0\0", 4) != 0) return "no PE header";
  uint32_t entry = ReadLe32(f.data() + pe + 40);
  if (entry != c.entryPoint) {
    char text[96];
    snprintf(text, sizeof text, "the PE header names %08x, the block %08x", entry, c.entryPoint);
    return text;
  }
  return "";
}

// One line per check; false when a check that runs would fail.
bool PrintChecks(FILE* out, const MappedFile& f, const Config& c, StubArch arch) {
  // A non-null skipped means the stub does not make this check; otherwise an empty problem means
  // the check passes.
  struct Check {
    const char* name;
    const char* skipped;  // why the stub skips it, or nullptr
    std::string problem;
  };
  // All problems are computed before any printing; a skipped check gets an empty problem, and its
  // function is never called. Spanned archives skip the end record before endRecord is examined;
  // the entry point and completeness checks always run.
  const Check checks[] = {
      {"stub CRC", c.stubCrc ? nullptr : "stubCrc is 0", c.stubCrc ? StubCrcProblem(f, c, arch) : ""},
      {"header text", c.headerText ? nullptr : "headerTextOffset is 0", c.headerText ? HeaderTextProblem(f, c) : ""},
      {"end record", (c.flags & SFX_SPANNED) ? "spanned archive" : (c.endRecord ? nullptr : "endRecordOffset is 0"),
       (c.flags & SFX_SPANNED) || !c.endRecord ? "" : EndRecordProblem(f, c)},
      {"entry point", nullptr, EntryPointProblem(f, c)},
      {"completeness", nullptr,
       c.complete ? "" : "completeMarker is 0 (the stub was never built into a self-extractor)"},
  };
  bool pass = true;
  fprintf(out, "Checks at start-up:\n");
  for (const Check& k : checks) {
    if (k.skipped)
      fprintf(out, "  %-13s skipped (%s)\n", k.name, k.skipped);
    else if (k.problem.empty())
      fprintf(out, "  %-13s passes\n", k.name);
    else
      fprintf(out, "  %-13s FAILS: %s\n", k.name, k.problem.c_str());
    // Skipped checks count as passing, but every row is still printed.
    pass = pass && (k.skipped || k.problem.empty());
  }
  return pass;
}

// ---- Texts and entries -----------------------------------------------------------

// A header text in double quotes, as typed: backslashes stay as they are
// (they are the texts' path separators); line ends show as \n, other
// control characters and bytes above 0x7E as \xNN.
std::string ShownText(const std::string& text) {
  // Example: the text C:\out followed by a line feed and a tab shows as "C:\out\n\x09"; a byte
  // 0xE9 shows as \xe9.
  std::string out = "\"";
  for (unsigned char ch : text) {
    char hex[8];
    if (ch == '\n') {
      out += "\\n";
    } else if (ch < 0x20 || ch > 0x7E) {
      snprintf(hex, sizeof hex, "\\x%02x", ch);
      out += hex;
    } else {
      out += (char)ch;
    }
  }
  return out + "\"";
}

void PrintTexts(FILE* out, const MappedFile& f, const Config& c) {
  std::vector<std::string> strings(5);
  // Read only when headerText is set and headerText <= archiveStart <= file size; otherwise all
  // five lines print empty.
  if (c.headerText && c.headerText <= c.archiveStart && c.archiveStart <= f.size()) {
    std::string block((const char*)f.data() + c.headerText, c.archiveStart - c.headerText);
    size_t pos = 0;
    // Splits at NUL bytes; a last string without one runs to the block's end. Example: C:\out,
    // NUL, NUL, Done, NUL (13 bytes) gives folder C:\out, an empty run and message Done. Then pos
    // 13 stops the loop, leaving caption and info empty.
    for (std::string& s : strings) {
      if (pos >= block.size()) break;
      size_t end = block.find('\0', pos);
      if (end == std::string::npos) end = block.size();
      s = block.substr(pos, end - pos);
      pos = end + 1;
    }
  }
  // String 2 is the program to run, read only with SFX_RUN.
  const char* const names[5] = {"folder", (c.flags & SFX_RUN) ? "run" : nullptr, "message", "caption", "info"};
  for (int i = 0; i < 5; i++)
    if (names[i]) fprintf(out, "%-9s %s\n", (std::string(names[i]) + ":").c_str(), ShownText(strings[i]).c_str());
}

// The languages the dialog speaks: English alone, or the block's tags.
bool PrintLanguages(FILE* out, const MappedFile& f, const Config& c) {
  // An offset of 0 means there is no block: the file is English-only, which counts as sound.
  if (c.languages == 0) {
    fprintf(out, "languages: en\n");
    return true;
  }
  std::string problem;
  std::vector<std::string> tags;
  // LanguagesInFile bounds everything by archiveStart, so the block must start before it and
  // archiveStart must lie within the file.
  if (c.languages < c.archiveStart && c.archiveStart <= f.size())
    tags = LanguagesInFile(f.data(), c.languages, c.archiveStart, &problem);
  else
    problem = "languagesOffset lies outside the header";
  // The problem is printed in place of the list and makes the listing unsound.
  if (!problem.empty()) {
    fprintf(out, "languages: %s\n", problem.c_str());
    return false;
  }
  std::string list;
  for (const std::string& tag : tags) list += (list.empty() ? "" : ",") + tag;
  fprintf(out, "languages: %s\n", list.c_str());
  return true;
}

// ---- What Windows reads: manifest, version details, icon ----------------------------

// The execution level: asInvoker, requireAdministrator (or what else the
// manifest says, quoted), or why there is none.
std::string ExecutionLevelText(const ResourceTree& tree) {
  const ResourceLanguage* manifest = tree.Find(RESOURCE_TYPE_MANIFEST, 1);
  if (!manifest) return "no manifest";
  const std::string level = RequestedExecutionLevel(manifest->data);
  if (level.empty()) return "none named in the manifest";
  // Known levels print bare; any other value is quoted so its exact text shows.
  if (level == "asInvoker" || level == "requireAdministrator" || level == "highestAvailable") return level;
  return QuotedUtf8(level);
}

// The fixed file and product versions, then every string of the string
// table, one a line.
void PrintVersion(FILE* out, const ResourceTree& tree, const std::string& path) {
  // A BuildError from parsing reaches PrintResources, which reports the resources as unreadable.
  const ResourceLanguage* resource = tree.Find(RESOURCE_TYPE_VERSION, 1);
  if (!resource) {
    fprintf(out, "version:  none\n");
    return;
  }
  const VersionInfo info = VersionInfo::Parse(resource->data, path);
  fprintf(out, "version:  file %s, product %s\n",
          VersionNumbersText(info.Fixed(FIXED_FILE_VERSION_MS), info.Fixed(FIXED_FILE_VERSION_LS)).c_str(),
          VersionNumbersText(info.Fixed(FIXED_PRODUCT_VERSION_MS), info.Fixed(FIXED_PRODUCT_VERSION_LS)).c_str());
  for (const auto& [key, value] : info.Strings())
    fprintf(out, "  %-17s %s\n", (Utf16ToUtf8(key) + ":").c_str(), QuotedUtf8(Utf16ToUtf8(value)).c_str());
}

// Each image of icon 1, as its own header describes it.
void PrintIcon(FILE* out, const ResourceTree& tree, const std::string& path) {
  const ResourceLanguage* group = tree.Find(RESOURCE_TYPE_GROUP_ICON, 1);
  std::string images;
  // Without group icon 1 the loop runs over an empty list and the line reads none.
  for (const GroupIconEntry& e : group ? ParseGroupIcon(group->data, path) : std::vector<GroupIconEntry>()) {
    const ResourceLanguage* image = tree.Find(RESOURCE_TYPE_ICON, e.id);
    // A missing or undescribable image throws, so PrintResources prints its cannot-be-read line in
    // place of the icon line.
    if (!image) throw BuildError("its icon names image " + std::to_string(e.id) + ", which is missing");
    IconShape shape;
    std::string problem;
    if (!DescribeIconImage(image->data, &shape, &problem))
      throw BuildError("its icon image " + std::to_string(e.id) + " is " + problem);
    images += (images.empty() ? "" : ", ") + IconShapeText(shape);
  }
  fprintf(out, "icon:     %s\n", images.empty() ? "none" : images.c_str());
}

// False when the resources cannot be read.
bool PrintResources(FILE* out, const MappedFile& f, const PeLayout& pe, const std::string& path) {
  // Lines printed before a failure stay in the output, so the failure line can follow a level or
  // version line.
  try {
    const ResourceTree tree = ReadResources(f.data(), f.size(), pe, path);
    fprintf(out, "level:    %s\n", ExecutionLevelText(tree).c_str());
    PrintVersion(out, tree, path);
    PrintIcon(out, tree, path);
  } catch (const BuildError& e) {
    fprintf(out, "resources: cannot be read: %s\n", e.what());
    return false;
  }
  return true;
}

// As `unzip -l` shows them: size, date, time and name of each entry of the
// central directory, and the totals; an encrypted entry's encryption in
// brackets behind its name, and what the entries use in a last line.
void PrintEntries(FILE* out, const ZipArchive& archive) {
  std::vector<const ZipEntry*> order;
  for (const ZipEntry& e : archive.entries) order.push_back(&e);
  fprintf(out, "  Length      Date    Time    Name\n---------  ---------- -----   ----\n");
  uint64_t total = 0;
  // An ordered map, so the last line lists the encryptions by name, each with its count.
  std::map<std::string, size_t> encryptions;
  for (const ZipEntry* e : order) {
    const std::string encryption = EncryptionName(*e);
    encryptions[encryption]++;
    const std::string shown = encryption == "none" ? "" : "  [" + encryption + "]";
    // DOS dates hold the year minus 1980 in bits 9-15, the month in bits 5-8 and the day in bits
    // 0-4. DOS times hold the hours in bits 11-15 and the minutes in bits 5-10; seconds are not
    // shown.
    fprintf(out, "%9llu  %04u-%02u-%02u %02u:%02u   %s%s\n", (unsigned long long)e->uncompressedSize,
            1980u + (e->dosDate >> 9), (e->dosDate >> 5) & 15u, e->dosDate & 31u, e->dosTime >> 11,
            (e->dosTime >> 5) & 63u, ShownName(*e).c_str(), shown.c_str());
    total += e->uncompressedSize;
  }
  fprintf(out, "---------                     -------\n%9llu                     %zu file%s\n",
          (unsigned long long)total, order.size(), order.size() == 1 ? "" : "s");
  std::string summary;
  for (const auto& [name, count] : encryptions)
    summary += (summary.empty() ? "" : ", ") + std::to_string(count) + " " + name;
  fprintf(out, "encryption: %s\n", summary.empty() ? "no entries" : summary.c_str());
}

}  // namespace

bool ListSelfExtractor(const std::string& path, FILE* out) {
  MappedFile f(path);
  PeLayout pe = ParsePeHeaders(f.data(), f.size(), path);
  Config c = ReadConfig(f, path);
  fprintf(out, "%s: %s stub, %llu bytes\n", path.c_str(), StubArchName(pe.arch), (unsigned long long)f.size());
  // The printed range runs from StubCrcStart up to archiveStart; a stubCrc of 0 means the stub
  // skips the check.
  if (c.stubCrc)
    fprintf(out, "stub CRC: %08x over bytes %u to %u (from %s)\n", c.stubCrc, StubCrcStart(f.data(), pe.arch, c.flags),
            c.archiveStart, (c.flags & SFX_CRC_FROM_SECTIONS) ? "the section table" : "the start of the file");
  else
    fprintf(out, "stub CRC: none (not checked at start-up)\n");
  fprintf(out, "flags:    %08x %s\n", c.flags, FlagNames(c.flags).c_str());
  fprintf(out, "archive:  at %u, end record at %u, %llu bytes unzipped\n", c.archiveStart, c.endRecord,
          (unsigned long long)c.totalSize);
  PrintTexts(out, f, c);
  bool sound = PrintLanguages(out, f, c);
  // PrintResources is called before sound is tested, so it runs even when the languages section
  // has already failed.
  sound = PrintResources(out, f, pe, path) && sound;
  try {
    ZipImage zip = ReadZipImage(f.data(), f.size(), path);
    PrintEntries(out, zip.archive);
  } catch (const BuildError& e) {
    fprintf(out, "entries:  cannot be listed: %s\n", e.what());
    sound = false;
  }
  bool pass = PrintChecks(out, f, c, pe.arch);
  try {
    // The expectations come from the file itself, through ExpectationsOf.
    VerifyOutput(path, ExpectationsOf(f));
    fprintf(out, "Read-back: the file is sound\n");
  } catch (const BuildError& e) {
    fprintf(out, "Read-back: %s\n", e.what());
    sound = false;
  }
  return pass && sound;
}

#include "zip/zip_model.h"

#include <string.h>

#include <map>

#include "extract/entry_names.h"
#include "io/build_error.h"
#include "platform/posix/posix_control.h"
#include "zip/name_text.h"

std::string Quoted(const std::string& name) {
  static const char hex[] = "0123456789abcdef";
  std::string out = "\"";
  for (unsigned char c : name) {
    if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += (char)c;
    }
  }
  return out + "\"";
}

void RefuseLongName(const std::string& where, const std::string& name) {
  throw BuildError(where + ": entry name longer than the 65,535 bytes a ZIP name holds (" +
                   std::to_string(name.size()) + "): " + Quoted(name.substr(0, 60)) + "...");
}

// A name climbs out of the target folder when it is absolute, names a drive,
// or has a ".." component. The stub confines such names itself; the builder
// only says so.
static bool EscapesTarget(const std::string& name) {
  if (name.empty()) return false;
  if (name[0] == '/' || name[0] == '\\') return true;
  if (name.size() >= 2 && name[1] == ':') return true;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) return true;
    start = end + 1;
  }
  return false;
}

// Why the stub's rule refuses a name, or "" when it takes it.
// Windows' own limits, as the self-extractor applies them to the cleaned
// name: it refuses only what Windows could never create.
static std::string WindowsLimitProblem(const char* cleaned) {
  bool utf8 = GetACP() == CP_UTF8;
  if (NameFitsWindows(cleaned, utf8)) return "";
  if (TextUnits(cleaned, strlen(cleaned), utf8) > NAME_PATH_UNITS)
    return "is longer than the 32,767 UTF-16 units that Windows takes for a whole path";
  return "has a part longer than the 255 UTF-16 units that Windows takes for one name";
}

// limits: Windows' length limits apply to this form of the name (a marked
// name's bytes are not what Windows gets: they count as the code pages give
// them, MarkedNameProblem).
static std::string NameRuleProblem(const std::string& name, bool limits = true) {
  std::vector<char> cleaned(name.size() + 1);
  switch (CleanEntryName(name.c_str(), name.size(), cleaned.data())) {
    case ENTRY_NAME_SAFE:
      return limits ? WindowsLimitProblem(cleaned.data()) : "";
    case ENTRY_NAME_NUL:
      return "holds a NUL byte, where the self-extractor would cut the name short";
    case ENTRY_NAME_CHARACTER:
      return "holds a control character, a ':' after the drive, or one of * ? \" < > |, which no Windows "
             "file name may hold";
    case ENTRY_NAME_DEVICE:
      return "has a part that Windows reads as a device (CON, PRN, AUX, NUL, COM1-9, LPT1-9, ...)";
    case ENTRY_NAME_NO_FILE:
      return "names no file once its \".\" and \"..\" parts are dropped";
  }
  return "is refused by the self-extractor";
}

// The file a taken name becomes: the stub's cleaning, with ASCII letters
// folded, since Windows file names do not tell cases apart.
static std::string TargetKey(const std::string& name) {
  std::vector<char> cleaned(name.size() + 1);
  if (CleanEntryName(name.c_str(), name.size(), cleaned.data()) != ENTRY_NAME_SAFE) return "";
  std::string key = cleaned.data();
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
  return key;
}

// The code pages a self-extractor may run in: the legacy Windows ones, and
// last UTF-8, where the manifest's process code page is honoured (Windows 10
// 1903 and later), so that names land as stored.
static const unsigned kUtf8CodePage = 65001;
static const std::vector<unsigned>& RunCodePages() {
  static const std::vector<unsigned> pages = [] {
    std::vector<unsigned> all = WindowsCodePages();
    all.push_back(kUtf8CodePage);
    return all;
  }();
  return pages;
}

// For a name marked as UTF-8: why the stub's rule refuses it as a
// self-extractor writes it in some code page ("" when none does), and the
// file it becomes in each of them (in the order of RunCodePages()).
static std::string MarkedNameProblem(const std::string& utf8, std::vector<std::string>* keys) {
  for (unsigned codePage : RunCodePages()) {
    bool replaced;
    std::string name = NameInCodePage(utf8, codePage, &replaced);
    UINT kept = GetACP();
    PosixSetCodePage(codePage);
    std::string problem = NameRuleProblem(name);
    keys->push_back(TargetKey(name));
    PosixSetCodePage(kept);
    if (problem.empty()) continue;
    if (codePage == kUtf8CodePage) return problem + " (as written where the process code page is UTF-8)";
    return problem + " (as written on code page " + std::to_string(codePage) + ")";
  }
  return "";
}

// Names the self-extractor takes, but not quite as they stand.
static void WarnAboutName(const ZipEntry& e, bool marked) {
  if (EscapesTarget(e.name))
    Warn("entry " + Quoted(e.name) + " points outside the target folder; the self-extractor will keep it inside");
  if (marked) return;
  for (unsigned char c : e.name) {
    if (c >= 0x80) {
      Warn("entry " + Quoted(e.name) + " is not marked as UTF-8; Windows shows its bytes in its ANSI code page");
      break;
    }
  }
}

// Files that one system writes under one name: the last replaces the others
// (or the overwrite question asks about a file the user never had). Names
// that differ only in the case of ASCII letters, or only in characters a
// code page lacks, which become _ there.
class SharedNames {
 public:
  // keys: the file on each code page, or one for a name taken as it stands.
  void Add(const ZipEntry& e, const std::vector<std::string>& keys) {
    for (size_t i = 0; i < seen_.size(); i++) {
      const std::string& key = keys.size() == 1 ? keys[0] : keys[i];
      if (!key.empty() && key.back() != '\\') seen_[i][key].push_back(&e);  // folders may be named twice
    }
  }

  // One warning for each set of entries, naming the code pages where they meet.
  void Warn() const {
    const std::vector<unsigned>& pages = RunCodePages();
    std::map<std::vector<const ZipEntry*>, std::vector<unsigned>> groups;
    for (size_t i = 0; i < seen_.size(); i++)
      for (const auto& [key, entries] : seen_[i])
        if (entries.size() > 1) groups[entries].push_back(pages[i]);
    for (const auto& [entries, where] : groups) {
      std::string names, codePages;
      for (const ZipEntry* e : entries) names += (names.empty() ? "\"" : ", \"") + ShownName(*e) + "\"";
      for (unsigned page : where)
        if (page != kUtf8CodePage) codePages += (codePages.empty() ? "" : ", ") + std::to_string(page);
      // Where the process code page is UTF-8 every name lands as stored:
      // names that meet only in the legacy code pages meet on older Windows.
      std::string on;
      if (where.back() != kUtf8CodePage)
        on = " on code page" + std::string(where.size() > 1 ? "s " : " ") + codePages +
             " (Windows before 10 version 1903)";
      else if (where.size() != pages.size())
        on = " on code page" + std::string(where.size() > 2 ? "s " : " ") + codePages + " and in UTF-8";
      ::Warn("entries " + names + " are one file" + on +
             ", as Windows does not tell their names apart: the last replaces the others");
    }
  }

 private:
  std::vector<std::map<std::string, std::vector<const ZipEntry*>>> seen_{RunCodePages().size()};
};

void CheckEntryNames(const std::string& where, const ZipArchive& archive) {
  std::string refused;
  size_t count = 0;
  SharedNames shared;
  for (const ZipEntry& e : archive.entries) {
    if (e.name.empty()) throw BuildError(where + ": an entry has an empty name");
    if (e.name.size() > ZIP_MAX_NAME) RefuseLongName(where, e.name);
    std::string marked = MarkedName(e);
    std::string problem = NameRuleProblem(e.name, marked.empty());
    std::vector<std::string> keys;
    if (problem.empty() && !marked.empty()) problem = MarkedNameProblem(marked, &keys);
    if (problem.empty()) {
      WarnAboutName(e, !marked.empty());
      if (marked.empty()) keys.push_back(TargetKey(e.name));
      shared.Add(e, keys);
      continue;
    }
    count++;
    refused += "\n  entry " + (marked.empty() ? Quoted(e.name) : "\"" + ShownName(e) + "\"") + " " + problem;
  }
  if (count)
    throw BuildError(where + ": " + std::to_string(count) + (count == 1 ? " entry has a name" : " entries have names") +
                     " that the self-extractor would refuse to unzip:" + refused);
  shared.Warn();
}

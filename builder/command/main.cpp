// sorvex-build: makes a self-extractor from a ZIP archive or a folder, or
// lists one.
//
//   sorvex-build [options] INPUT -o OUTPUT.exe
//   sorvex-build --list FILE.exe
//
// Each option sets one header text string or one bit of the flags word; the
// rest of the work is BuildSelfExtractor's (or ListSelfExtractor's).
#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "command/inspect.h"
#include "command/languages.h"
#include "command/sfx_builder.h"
#include "command/span_writer.h"
#include "compress/piece_deflate.h"
#include "format/sfx_config.h"
#include "io/build_error.h"
#include "options.h"
#include "pe/version_info.h"
#include "zip/name_text.h"

// Printed unchanged to stdout in Help mode. The limits and lists it states are checked elsewhere:
// option values in ParseArguments, text lengths and the rest by the builder. A changed rule needs
// this text changed to match.
static const char kUsage[] =
    "usage: sorvex-build [options] INPUT -o OUTPUT.exe\n"
    "       sorvex-build --list FILE.exe\n"
    "\n"
    "Makes a self-extracting archive for Windows from INPUT, a ZIP file written\n"
    "by any tool (its entries are copied as they are) or a folder (zipped with\n"
    "deflate on every core, entries in sorted order, times from the files;\n"
    "SOURCE_DATE_EPOCH, when set, caps those times and turns them into DOS\n"
    "times in UTC instead of local time).\n"
    "\n"
    "Texts shown by the self-extractor:\n"
    "  --folder TEXT            proposed Unzip To folder (at most 260 bytes)\n"
    "  --message TEXT           start-up message (at most 513 bytes)\n"
    "  --caption TEXT           caption of the start-up message and, with\n"
    "                           --title-from-caption, of the main window (64 bytes)\n"
    "  --info TEXT              text shown for the -info option (511 bytes)\n"
    "                           (the four texts together: at most 1251 bytes)\n"
    "  --text-code-page N       the texts are UTF-8; store them in Windows code page\n"
    "                           N (874, 932, 936, 949, 950, 1250-1258, or 65001 for\n"
    "                           UTF-8), the ANSI code page of the systems the\n"
    "                           self-extractor is for.\n"
    "                           The limits count its bytes. Without it UTF-8\n"
    "                           texts are stored as UTF-8, marked so that every\n"
    "                           system shows them rightly\n"
    "  --name-code-page N       unmarked names made on MS-DOS or Windows are in DOS\n"
    "                           code page N (default 437; 850, 866, ...): they are\n"
    "                           converted to UTF-8 and marked\n"
    "  --keep-names             keep the bytes of such names as they are\n"
    "Options of the self-extractor:\n"
    "  --overwrite              overwrite existing files without asking\n"
    "  --auto                   unzip at once, without waiting for the Unzip button\n"
    "  --password-prompt        ask for the password before unzipping (implied when\n"
    "                           any entry is encrypted)\n"
    "  --no-password-prompt     do not, even for encrypted entries (the run then\n"
    "                           stops at the first of them)\n"
    "  --title-from-caption     title the main window with the caption\n"
    "  --startup-buttons yesno|okcancel\n"
    "                           two buttons on the start-up message; No or\n"
    "                           Cancel ends the program\n"
    "Languages:\n"
    "  --languages TAG,...      the languages the dialog and the boxes speak,\n"
    "                           chosen when the file runs by the user's interface\n"
    "                           language (the -lang TAG keyword overrides it),\n"
    "                           English for any other: en de fr es it pt-BR nl pl\n"
    "                           ru tr ja zh-CN zh-TW ko ar he. Default: all of\n"
    "                           them; en alone: English only. The texts given\n"
    "                           here (--folder, --message, --caption, --info) are\n"
    "                           shown as written, in every language\n"
    "Delivering software:\n"
    "  --run \"PROGRAM [ARGS]\"   after a run that extracted every entry, start\n"
    "                           PROGRAM (a .exe, .msi, .cmd or .bat inside the\n"
    "                           extraction folder, in it as the current folder),\n"
    "                           wait for it and end with its exit code; arguments\n"
    "                           given to the self-extractor after -- follow ARGS.\n"
    "                           A .cmd or .bat is refused, before extracting, in a\n"
    "                           folder holding % or \" or with arguments passed on\n"
    "                           holding any of % \" ^ & | < > ( ) !\n"
    "  --temp                   with --run: extract into a new private folder under\n"
    "                           the user's temporary folder, removed afterwards;\n"
    "                           the dialog offers Install and Cancel\n"
    "  --silent                 always run silently: no window and no box (as the\n"
    "                           -silent keyword does)\n"
    "  The self-extractor's command line: -silent [FOLDER] [-password-file FILE]\n"
    "  [-log FILE] (or /S ...) runs without any window; existing files are kept\n"
    "  unless the file was built with --overwrite. The password file may be UTF-8\n"
    "  or, after its byte-order mark, UTF-16; a first line over 255 bytes is\n"
    "  refused.\n"
    "  \"-info\" anywhere on that line, even inside a word, shows the info text\n"
    "  and extracts nothing (exit code 1): a folder C:\\Tools\\sys-info or a log\n"
    "  app-info.log sets it off too (a silent run's log says so).\n"
    "  Exit codes: 0 every entry extracted (and the program exited 0); 1 cancelled;\n"
    "  2 damaged or unreadable file; 3 write or folder failure; 4 wrong or missing\n"
    "  password; 5 the program could not be started; 6 existing files kept; 7 not\n"
    "  enough memory; with --run, the program's own code (3010, 1641 as they are)\n"
    "Encryption:\n"
    "  --encrypt aes256         encrypt every file entry with AES-256 (AE-2 form:\n"
    "                           method 99, extra field 0x9901); implies\n"
    "                           --password-prompt. Each entry gets a fresh random\n"
    "                           salt, so encrypted output is not reproducible:\n"
    "                           two runs never give the same file\n"
    "  --password-file FILE     the password for --encrypt: the first line of FILE\n"
    "                           (never given on the command line)\n"
    "What Windows shows and asks before it runs the program:\n"
    "  --elevate                ask for an administrator at start (the manifest's\n"
    "                           level becomes requireAdministrator; else asInvoker)\n"
    "  --version-info KEY=VALUE set a version string (repeatable): CompanyName,\n"
    "                           FileDescription, FileVersion, InternalName,\n"
    "                           LegalCopyright, OriginalFilename, ProductName,\n"
    "                           ProductVersion, Comments or LegalTrademarks; UTF-8,\n"
    "                           at most 255 characters. A dotted FileVersion or\n"
    "                           ProductVersion of 1 to 4 numbers (2.1.0.7) also sets\n"
    "                           the numeric version. Unset keys keep the stub's text\n"
    "  --icon FILE.ico          the program's icon: every image of FILE.ico (DIB or\n"
    "                           PNG; at most 64 images and 1 MiB)\n"
    "Checks:\n"
    "  --no-crc                 no stub CRC (the file is not checked at start-up)\n"
    "  --sign CERT --key KEY    sign the self-extractor with osslsigncode (CERT:\n"
    "                           the certificate chain, KEY: its private key, PEM);\n"
    "                           implies --crc-from-sections\n"
    "  --crc-from-sections      the stub CRC starts at the section table, so tools\n"
    "                           may change the PE headers (checksum, image size)\n"
    "Files:\n"
    "  --arch x86|x64           which built stub to use: x86 (default), the 32-bit\n"
    "                           stub that runs on every Windows; x64, its 64-bit\n"
    "                           twin for x64 Windows without 32-bit support\n"
    "                           (installed in ../share/sorvex from this program's\n"
    "                           folder, or built in ../win32 and ../win64)\n"
    "  --stub FILE              the stub to use instead (a PE32 x86 or PE32+ x64 stub)\n"
    "  -o, --output FILE        the self-extractor to write\n"
    "  --span SIZE              spread it over disks of SIZE bytes (1457664 for a\n"
    "                           1.44 MB diskette): folders disk1/, disk2/, ... beside\n"
    "                           FILE, each with its volume file and its label\n"
    "  --exe-volumes            with --span: name every volume NAME.EXE, not NAME.ZIP\n"
    "Compression (of a folder's files):\n"
    "  --level N                deflate level, 1 (fastest) to 12 (smallest, the\n"
    "                           default); a file that does not get smaller is stored\n"
    "  --store                  store every file as it is (for data that is\n"
    "                           compressed already)\n"
    "  --jobs N                 compress on N threads (default: one per processor);\n"
    "                           the output is the same for every N\n"
    "Other:\n"
    "  --list FILE              show what the self-extractor FILE holds: its stub,\n"
    "                           stub CRC, flags, texts, languages and entries,\n"
    "                           and whether each check it makes at start-up would\n"
    "                           pass (exit status 1 when one would fail)\n"
    "  -q, --quiet              no progress line and no summary (a progress line\n"
    "                           is shown only when stderr is a terminal)\n"
    "  --version                the version of sorvex-build\n"
    "  -h, --help               this text\n";

// Unlike Note, a warning is printed even with --quiet.
void Warn(const std::string& message) { fprintf(stderr, "sorvex-build: warning: %s\n", message.c_str()); }

// Set by the --quiet handler and read by Note, Build's summary and the progress decision.
// ParseArguments issues its notes only after ParseOptions has run every handler, so a --quiet
// anywhere on the line silences them.
static bool quiet = false;
void Note(const std::string& message) {
  if (!quiet) fprintf(stderr, "sorvex-build: note: %s\n", message.c_str());
}

// stat follows symbolic links, so a link to a regular file counts; a folder or a missing path does
// not.
static bool IsFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The stub for the architecture: installed beside this program (in
// ../share/sorvex, or wherever the install put it relative to bin/), else
// built alongside it in the build tree.
static std::string DefaultStub(const std::string& arch) {
  char self[PATH_MAX];
  // readlink writes no terminating NUL, so the string is built from the returned length. If the
  // call fails, n is -1 and folder stays empty.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string folder = n > 0 ? std::string(self, (size_t)n) : std::string();
  // Keeps everything up to and including the last slash: "/usr/bin/sorvex-build" gives
  // "/usr/bin/". With an empty folder, rfind yields npos, npos + 1 wraps to 0, and both candidate
  // paths become relative to the current folder.
  folder = folder.substr(0, folder.rfind('/') + 1);
  const std::string installed = folder + SORVEX_STUB_DIR_FROM_BIN "/sorvex-stub-" + arch + ".exe";
  // Any arch other than "x64" looks in ../win32/.
  const std::string built = folder + (arch == "x64" ? "../win64/" : "../win32/") + "sorvex-stub.exe";
  // The installed stub is preferred; the build-tree one is the fallback.
  if (IsFile(installed)) return installed;
  if (IsFile(built)) return built;
  throw BuildError("no " + arch + " stub found (looked for " + installed + " and " + built +
                   "); name one with --stub FILE");
}

namespace {

// SOURCE_DATE_EPOCH, as reproducible builds set it: a whole number of
// seconds since 1970 (an empty value counts as unset).
FolderTimes FolderTimesFromEnvironment() {
  FolderTimes times;
  const char* epoch = getenv("SOURCE_DATE_EPOCH");
  // Unset or empty leaves FolderTimes as default-constructed, with clamp left at its default.
  if (!epoch || !*epoch) return times;
  char* end = nullptr;
  errno = 0;
  long long seconds = strtoll(epoch, &end, 10);
  // strtoll accepts leading spaces and a sign, so the first character is also checked to be a
  // digit: " 5", "+5" and "-5" are refused. *end refuses trailing text ("12s"), and errno catches
  // values out of range. "123" gives clamp true and sourceDate 123.
  if (*end || errno || seconds < 0 || !isdigit((unsigned char)*epoch))
    throw UsageError(std::string("SOURCE_DATE_EPOCH must be a whole number of seconds, not \"") + epoch + "\"");
  times.clamp = true;
  times.sourceDate = seconds;
  return times;
}

enum class Mode { Build, List, Help, Version };

struct Command {
  // Build is the default; --help, --version and --list change it.
  Mode mode = Mode::Build;
  BuildOptions build;
  std::string listPath;
  // Records that --level was given at all. The level value alone cannot tell an explicit level
  // from the default, and ParseArguments needs to know in order to refuse --store with --level and
  // to issue the note about ZIP inputs.
  bool levelGiven = false;
};

// Upper bound for --jobs.
const unsigned kMaxJobs = 1024;

// A whole number from low to high for option, else a usage error.
long WholeNumber(const char* option, const std::string& v, long low, long high, const char* hint) {
  char* end = nullptr;
  errno = 0;
  // A first character that is not a digit leaves n at -1 and end null, so "", "-3", "+3" and " 3"
  // are all refused. Example: "--jobs 0" gives "--jobs takes a whole number from 1 to 1024, not
  // 0". The hint goes right after the upper bound.
  long n = isdigit((unsigned char)v.c_str()[0]) ? strtol(v.c_str(), &end, 10) : -1;
  if (errno || !end || *end || n < low || n > high)
    throw UsageError(std::string(option) + " takes a whole number from " + std::to_string(low) + " to " +
                     std::to_string(high) + hint + ", not " + v);
  return n;
}

Command ParseArguments(int argc, char** argv) {
  Command c;
  BuildOptions& o = c.build;
  // setFlag handlers only OR their bit in, so a repeated flag option is harmless. setText handlers
  // overwrite, so the last occurrence of a text option wins. The lambdas hold references into c,
  // which stay valid because the table is used only inside this function.
  auto setFlag = [&o](uint32_t flag) { return [&o, flag](const std::string&) { o.flags |= flag; }; };
  auto setText = [](std::string& text) { return [&text](const std::string& v) { text = v; }; };
  const std::vector<OptionSpec> table = {
      {"--help", "-h", false, [&](const std::string&) { c.mode = Mode::Help; }},
      {"--version", nullptr, false, [&](const std::string&) { c.mode = Mode::Version; }},
      {"--list", nullptr, true, [&](const std::string& v) { c.mode = Mode::List, c.listPath = v; }},
      {"--quiet", "-q", false, [&](const std::string&) { quiet = true; }},
      {"--output", "-o", true, setText(o.output)},
      {"--stub", nullptr, true, setText(o.stub)},
      {"--arch", nullptr, true,
       [&](const std::string& v) {
         if (v != "x86" && v != "x64") throw UsageError("--arch takes x86 or x64, not " + v);
         o.arch = v;
       }},
      {"--folder", nullptr, true, setText(o.folder)},
      {"--message", nullptr, true, setText(o.message)},
      {"--caption", nullptr, true,
       [&](const std::string& v) {
         o.caption = v;
         // The caption bit is set whenever --caption is given, even with an empty text.
         o.flags |= SFX_CAPTION;
       }},
      {"--info", nullptr, true, setText(o.info)},
      {"--languages", nullptr, true,
       [&](const std::string& v) {
         try {
           o.languages = ParseLanguageList(v);
         } catch (const BuildError& e) {
           // Rewrapped so main reports a bad value as a usage error, with the --help hint and exit
           // code 2, rather than as a build failure with code 1.
           throw UsageError(e.what());
         }
       }},
      {"--text-code-page", nullptr, true,
       [&](const std::string& v) {
         std::vector<unsigned> pages = WindowsCodePages();
         pages.push_back(65001);  // UTF-8, where Windows is set to use it as its ANSI code page
         // Compares the decimal text exactly, so "01252" or "1252 " is refused. 65001 is accepted
         // because of the push_back above.
         auto page = std::find_if(pages.begin(), pages.end(), [&v](unsigned p) { return std::to_string(p) == v; });
         if (page == pages.end())
           throw UsageError(
               "--text-code-page takes a Windows ANSI code page (874, 932, 936, 949, 950, 1250-1258 "
               "or 65001), not " +
               v);
         o.textCodePage = *page;
       }},
      {"--startup-buttons", nullptr, true,
       [&](const std::string& v) {
         // okcancel sets both bits and yesno only one; with both options given, in either order,
         // both bits end up set, which is the okcancel form.
         if (v == "yesno")
           o.flags |= SFX_STARTUP_BUTTONS;
         else if (v == "okcancel")
           o.flags |= SFX_STARTUP_BUTTONS | SFX_STARTUP_OKCANCEL;
         else
           throw UsageError("--startup-buttons takes yesno or okcancel, not " + v);
       }},
      {"--name-code-page", nullptr, true,
       [&](const std::string& v) {
         static const unsigned kOemPages[] = {437, 720, 737, 775, 850, 852, 855, 857, 858, 860, 861,
                                              862, 863, 864, 865, 866, 869, 874, 932, 936, 949, 950};
         // A match stores the page; the check below then compares the stored page's text with v. A
         // value not in the list leaves nameCodePage as it was, the texts differ, and the option
         // is refused. "0437" also fails, since to_string gives "437".
         for (unsigned page : kOemPages)
           if (std::to_string(page) == v) o.nameCodePage = page;
         if (std::to_string(o.nameCodePage) != v)
           throw UsageError("--name-code-page takes a DOS (OEM) code page (437, 850, 852, 866, ...), not " + v);
       }},
      {"--keep-names", nullptr, false, [&](const std::string&) { o.keepNames = true; }},
      {"--overwrite", nullptr, false, setFlag(SFX_OVERWRITE)},
      {"--auto", nullptr, false, setFlag(SFX_AUTO)},
      {"--password-prompt", nullptr, false, setFlag(SFX_PASSWORD)},
      {"--no-password-prompt", nullptr, false, [&](const std::string&) { o.noPasswordPrompt = true; }},
      {"--title-from-caption", nullptr, false, setFlag(SFX_TITLE_FROM_CAPTION)},
      {"--crc-from-sections", nullptr, false, setFlag(SFX_CRC_FROM_SECTIONS)},
      {"--no-crc", nullptr, false, [&](const std::string&) { o.noCrc = true; }},
      {"--span", nullptr, true,
       [&](const std::string& v) {
         try {
           o.spanSize = ParseSpanSize(v);
         } catch (const BuildError& e) {
           throw UsageError(e.what());  // a wrong value is a usage error
         }
       }},
      {"--exe-volumes", nullptr, false, [&](const std::string&) { o.exeVolumes = true; }},
      {"--level", nullptr, true,
       [&](const std::string& v) {
         // The range comes from the DEFLATE_LEVEL_MIN and DEFLATE_LEVEL_MAX constants; the hint
         // points to --store for level 0.
         o.compression.level =
             (int)WholeNumber("--level", v, DEFLATE_LEVEL_MIN, DEFLATE_LEVEL_MAX, " (or --store for no compression)");
         c.levelGiven = true;
       }},
      {"--store", nullptr, false, [&](const std::string&) { o.compression.store = true; }},
      {"--jobs", nullptr, true,
       [&](const std::string& v) { o.compression.workers = (unsigned)WholeNumber("--jobs", v, 1, kMaxJobs, ""); }},
      {"--elevate", nullptr, false, [&](const std::string&) { o.resources.elevate = true; }},
      {"--version-info", nullptr, true,
       [&](const std::string& v) {
         VersionString assignment;
         try {
           assignment = ParseVersionAssignment(v);
         } catch (const BuildError& e) {
           throw UsageError(e.what());  // a wrong value is a usage error
         }
         // Keys are compared exactly as ParseVersionAssignment returned them, so the same key
         // given twice is refused rather than overwritten.
         for (const VersionString& earlier : o.resources.versionStrings)
           if (earlier.key == assignment.key) throw UsageError("--version-info " + assignment.key + " is given twice");
         o.resources.versionStrings.push_back(assignment);
       }},
      {"--icon", nullptr, true,
       [&](const std::string& v) {
         // Only emptiness is checked here; the file itself is read by the builder.
         if (v.empty()) throw UsageError("--icon needs a FILE.ico");
         o.resources.icon = v;
       }},
      {"--encrypt", nullptr, true,
       [&](const std::string& v) {
         if (v != "aes256") throw UsageError("--encrypt takes aes256, not " + v);
         o.encrypt = v;
       }},
      {"--password-file", nullptr, true, setText(o.passwordFile)},
      {"--run", nullptr, true,
       [&](const std::string& v) {
         try {
           // The command is stored as given. RunCommandAsStored in the builder strips its leading
           // spaces when the header text is made.
           CheckRunCommand(v);
         } catch (const BuildError& e) {
           throw UsageError(e.what());  // a wrong value is a usage error
         }
         o.run = v;
         o.flags |= SFX_RUN;
       }},
      {"--temp", nullptr, false, setFlag(SFX_TEMP)},
      {"--silent", nullptr, false, setFlag(SFX_SILENT)},
      {"--sign", nullptr, true, setText(o.signing.certificate)},
      {"--key", nullptr, true, setText(o.signing.key)},
  };
  // Every handler has run before any of the cross-checks below, so the order in which options
  // appear does not matter to those checks.
  std::vector<std::string> operands = ParseOptions(argc, argv, table, Operands::MixWithOptions);
  // Help and Version return before the operands are checked, so stray operands with them are
  // ignored.
  if (c.mode == Mode::Help || c.mode == Mode::Version) return c;
  if (c.mode == Mode::List) {
    // --list refuses operands, but any build options given with it are parsed and then ignored.
    if (!operands.empty()) throw UsageError("--list takes one FILE and no INPUT: " + operands[0]);
    return c;
  }
  // Two operands are reported before the no-operand case, and the first two are named.
  if (operands.size() > 1) throw UsageError("more than one INPUT given: " + operands[0] + ", " + operands[1]);
  if (operands.empty()) throw UsageError("no INPUT given");
  o.input = operands[0];
  if (o.output.empty()) throw UsageError("no OUTPUT given (-o OUTPUT.exe)");
  if (o.noPasswordPrompt && (o.flags & SFX_PASSWORD))
    throw UsageError("--password-prompt and --no-password-prompt contradict each other");
  // Comparing the two emptiness tests refuses exactly one of the pair; giving neither or both
  // passes.
  if (o.signing.certificate.empty() != o.signing.key.empty()) throw UsageError("--sign and --key go together");
  if (o.encrypt.empty() != o.passwordFile.empty()) throw UsageError("--encrypt and --password-file go together");
  if (!o.encrypt.empty() && o.noPasswordPrompt)
    throw UsageError("--encrypt and --no-password-prompt contradict each other");
  // --temp without --run is refused.
  if ((o.flags & SFX_TEMP) && !(o.flags & SFX_RUN))
    throw UsageError("--temp needs --run: the private folder is removed once the program has ended");
  if (o.exeVolumes && !o.spanSize) throw UsageError("--exe-volumes needs --span");
  if (o.compression.store && c.levelGiven) throw UsageError("--store and --level contradict each other");
  struct stat st;
  // The note appears only when INPUT exists and is not a folder. A missing INPUT gets no note here
  // and is reported later by LoadInput as "cannot find".
  if ((o.compression.store || c.levelGiven) && stat(o.input.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
    Note(std::string(o.compression.store ? "--store" : "--level") +
         " compresses a folder's files; the entries of a ZIP file are copied as they are");
  // Signing a spanned set is refused before any file is written.
  if (o.spanSize && !o.signing.certificate.empty())
    throw UsageError("--sign cannot sign a spanned set: its first volume is cut from the signed file");
  // Signing forces SFX_CRC_FROM_SECTIONS; the note appears only when the user did not already give
  // --crc-from-sections.
  if (!o.signing.certificate.empty() && !(o.flags & SFX_CRC_FROM_SECTIONS)) {
    // Signing changes the PE headers, which the stub CRC would otherwise cover.
    o.flags |= SFX_CRC_FROM_SECTIONS;
    Note("--sign implies --crc-from-sections: the signature changes the PE headers");
  }
  // --quiet wins; otherwise the progress line depends on stderr being a terminal.
  o.progress = !quiet && isatty(STDERR_FILENO);
  // Read for every Build-mode run, even from a ZIP input, so a malformed SOURCE_DATE_EPOCH stops
  // the run as a usage error with exit code 2.
  o.times = FolderTimesFromEnvironment();
  return c;
}

int Build(BuildOptions& options) {
  // --stub skips the search. With --arch as well, the builder's LoadStub refuses a stub of the
  // other architecture.
  if (options.stub.empty()) options.stub = DefaultStub(options.arch.empty() ? "x86" : options.arch);
  // The comma expression runs BuildSpannedSet and returns 0; a spanned build prints no summary
  // here.
  if (options.spanSize) return BuildSpannedSet(options), 0;
  BuildReport r = BuildSelfExtractor(options);
  // The summary goes to stdout, unlike notes and warnings, and --quiet alone suppresses it.
  if (!quiet)
    printf(
        "sorvex-build: wrote %s (%s stub): %zu entries, %llu bytes; archive at %u, end record at %u, "
        "%llu bytes unzipped, stub CRC %08x\n",
        options.output.c_str(), r.arch.c_str(), r.entries, (unsigned long long)r.fileSize, r.archiveStart,
        r.endRecordOffset, (unsigned long long)r.totalSize, r.stubCrc);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Command command;
  try {
    // Only a UsageError is caught here, so a bad option or a bad SOURCE_DATE_EPOCH exits with 2.
    // Anything else thrown while parsing leaves main uncaught.
    command = ParseArguments(argc, argv);
  } catch (const UsageError& e) {
    fprintf(stderr, "sorvex-build: %s\n(sorvex-build --help lists the options)\n", e.what());
    return 2;
  }
  try {
    // Exit codes: 0 on success, 1 when a --list check fails or any later exception (such as
    // DefaultStub's BuildError) is caught below.
    switch (command.mode) {
      case Mode::Help:
        fputs(kUsage, stdout);
        return 0;
      case Mode::Version:
        printf("sorvex-build %s\n", SorvexVersion());
        return 0;
      case Mode::List:
        return ListSelfExtractor(command.listPath, stdout) ? 0 : 1;
      case Mode::Build:
        return Build(command.build);
    }
  } catch (const std::exception& e) {
    fprintf(stderr, "sorvex-build: %s\n", e.what());
  }
  // Reached only after an exception from the switch: the message has gone to stderr and the status
  // is 1.
  return 1;
}

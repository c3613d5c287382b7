// sorvex-build: makes a self-extractor from a ZIP archive or a folder.
//
//   sorvex-build [options] INPUT -o OUTPUT.exe
//
// Each option sets one header text string or one bit of the flags word; the
// rest of the work is BuildSelfExtractor's.
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "build_error.h"
#include "sfx_builder.h"
#include "span_writer.h"
#include "startup/sfx_config.h"

static const char kUsage[] =
    "usage: sorvex-build [options] INPUT -o OUTPUT.exe\n"
    "\n"
    "Makes a self-extracting archive for Windows from INPUT, a ZIP file written\n"
    "by any tool or a folder (zipped with deflate, entries in sorted order).\n"
    "\n"
    "Texts shown by the self-extractor:\n"
    "  --folder TEXT            proposed Unzip To folder (at most 260 bytes)\n"
    "  --message TEXT           start-up message (at most 513 bytes)\n"
    "  --caption TEXT           caption of the start-up message and, with\n"
    "                           --title-from-caption, of the main window (64 bytes)\n"
    "  --info TEXT              text shown for the -info option (511 bytes)\n"
    "                           (the four texts together: at most 1251 bytes)\n"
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
    "Checks:\n"
    "  --no-crc                 no stub CRC (the file is not checked at start-up)\n"
    "  --crc-from-sections      the stub CRC starts at the section table, so tools\n"
    "                           may change the PE headers (checksum, image size)\n"
    "Files:\n"
    "  --arch x86|x64           which built stub to use: x86 (default), the 32-bit\n"
    "                           stub that runs on every Windows; x64, its 64-bit\n"
    "                           twin for x64 Windows without 32-bit support\n"
    "                           (../win32 or ../win64/sorvex-stub.exe from this\n"
    "                           program's folder)\n"
    "  --stub FILE              the stub to use instead (a PE32 x86 or PE32+ x64 stub)\n"
    "  -o, --output FILE        the self-extractor to write\n"
    "  --span SIZE              spread it over disks of SIZE bytes (1457664 for a\n"
    "                           1.44 MB diskette): folders disk1/, disk2/, ... beside\n"
    "                           FILE, each with its volume file and its label\n"
    "  --exe-volumes            with --span: name every volume NAME.EXE, not NAME.ZIP\n"
    "  -h, --help               this text\n";

void Warn(const std::string& message) { fprintf(stderr, "sorvex-build: warning: %s\n", message.c_str()); }
void Note(const std::string& message) { fprintf(stderr, "sorvex-build: note: %s\n", message.c_str()); }

// The stub built alongside this program for the architecture.
static std::string BuiltStub(const std::string& arch) {
  const std::string relative = (arch == "x64" ? "../win64/" : "../win32/") + std::string("sorvex-stub.exe");
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return relative;
  std::string path(self, (size_t)n);
  return path.substr(0, path.rfind('/') + 1) + relative;
}

namespace {

struct UsageError : BuildError {
  using BuildError::BuildError;
};

struct ArgReader {
  int argc;
  char** argv;
  int i = 1;

  // The value of an option given as "--name VALUE" or "--name=VALUE".
  std::string Value(const std::string& option, const char* inlineValue) {
    if (inlineValue) return inlineValue;
    if (i + 1 >= argc) throw UsageError(option + " needs a value");
    return argv[++i];
  }
};

BuildOptions ParseArguments(int argc, char** argv, bool* help) {
  BuildOptions o;
  ArgReader args{argc, argv};
  bool noMoreOptions = false;
  std::string buttons;
  for (; args.i < argc; args.i++) {
    std::string arg = argv[args.i];
    if (noMoreOptions || arg.size() < 2 || arg[0] != '-') {
      if (!o.input.empty()) throw UsageError("more than one INPUT given: " + o.input + ", " + arg);
      o.input = arg;
      continue;
    }
    const char* inlineValue = nullptr;
    size_t eq = arg.find('=');
    if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
      inlineValue = argv[args.i] + eq + 1;
      arg.resize(eq);
    }
    bool takesValue = true;
    if (arg == "--") {
      noMoreOptions = true;
      continue;
    } else if (arg == "-h" || arg == "--help") {
      *help = true;
      return o;
    } else if (arg == "-o" || arg == "--output") {
      o.output = args.Value(arg, inlineValue);
    } else if (arg == "--stub") {
      o.stub = args.Value(arg, inlineValue);
    } else if (arg == "--arch") {
      o.arch = args.Value(arg, inlineValue);
      if (o.arch != "x86" && o.arch != "x64") throw UsageError("--arch takes x86 or x64, not " + o.arch);
    } else if (arg == "--span") {
      o.spanSize = ParseSpanSize(args.Value(arg, inlineValue));
    } else if (arg == "--folder") {
      o.folder = args.Value(arg, inlineValue);
    } else if (arg == "--message") {
      o.message = args.Value(arg, inlineValue);
    } else if (arg == "--caption") {
      o.caption = args.Value(arg, inlineValue);
      o.flags |= SFX_CAPTION;
    } else if (arg == "--info") {
      o.info = args.Value(arg, inlineValue);
    } else if (arg == "--startup-buttons") {
      buttons = args.Value(arg, inlineValue);
      if (buttons == "yesno")
        o.flags |= SFX_STARTUP_BUTTONS;
      else if (buttons == "okcancel")
        o.flags |= SFX_STARTUP_BUTTONS | SFX_STARTUP_OKCANCEL;
      else
        throw UsageError("--startup-buttons takes yesno or okcancel, not " + buttons);
    } else {
      takesValue = false;
      if (arg == "--overwrite")
        o.flags |= SFX_OVERWRITE;
      else if (arg == "--auto")
        o.flags |= SFX_AUTO;
      else if (arg == "--password-prompt")
        o.flags |= SFX_PASSWORD;
      else if (arg == "--no-password-prompt")
        o.noPasswordPrompt = true;
      else if (arg == "--title-from-caption")
        o.flags |= SFX_TITLE_FROM_CAPTION;
      else if (arg == "--crc-from-sections")
        o.flags |= SFX_CRC_FROM_SECTIONS;
      else if (arg == "--no-crc")
        o.noCrc = true;
      else if (arg == "--exe-volumes")
        o.exeVolumes = true;
      else
        throw UsageError("unknown option " + arg);
    }
    if (!takesValue && inlineValue) throw UsageError(arg + " takes no value");
  }
  if (o.input.empty()) throw UsageError("no INPUT given");
  if (o.output.empty()) throw UsageError("no OUTPUT given (-o OUTPUT.exe)");
  if (o.noPasswordPrompt && (o.flags & SFX_PASSWORD))
    throw UsageError("--password-prompt and --no-password-prompt contradict each other");
  if (o.exeVolumes && !o.spanSize) throw UsageError("--exe-volumes needs --span");
  if (o.stub.empty()) o.stub = BuiltStub(o.arch.empty() ? "x86" : o.arch);
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  bool help = false;
  BuildOptions options;
  try {
    options = ParseArguments(argc, argv, &help);
  } catch (const BuildError& e) {
    fprintf(stderr, "sorvex-build: %s\n(sorvex-build --help lists the options)\n", e.what());
    return 2;
  }
  if (help) {
    fputs(kUsage, stdout);
    return 0;
  }
  try {
    if (options.spanSize) return BuildSpannedSet(options), 0;
    BuildReport r = BuildSelfExtractor(options);
    printf("sorvex-build: wrote %s (%s stub): %zu entries, %llu bytes; archive at %u, end record at %u, "
           "%u bytes unzipped, stub CRC %08x\n",
           options.output.c_str(), r.arch.c_str(), r.entries, (unsigned long long)r.fileSize, r.archiveStart,
           r.endRecordOffset, r.totalSize, r.stubCrc);
    return 0;
  } catch (const BuildError& e) {
    fprintf(stderr, "sorvex-build: %s\n", e.what());
    return 1;
  } catch (const std::exception& e) {
    fprintf(stderr, "sorvex-build: %s\n", e.what());
    return 1;
  }
}

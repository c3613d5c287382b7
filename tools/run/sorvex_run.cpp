// sorvex-run: runs a self-extractor natively, without windows.
//
// The file's own configuration block is loaded as the stub would find it in
// its image, the platform layer is told that the running module is that file,
// and SfxMain runs the whole start-up and the real main dialog over the
// native windows. The options play the user: the folder typed into the field,
// the check box ticked, Unzip pressed (unless the file presses it itself), the
// password typed and OK pressed; then the dialog is closed. Every message box
// is printed to stderr and answered from the script, or as a cautious user
// would answer it.
//
// Exit codes: the program's own (SfxMain's result, as the stub ends with
// it: 0 every entry extracted, 1 cancelled, 2 damaged, 3 write or folder
// failure, 4 password, 6 existing files kept, 7 no memory); 64 for a usage
// error, a file without a configuration block, or an answer that does not
// fit its box.
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "format/sfx_config.h"
#include "options.h"
#include "platform/posix/posix_control.h"
#include "services/messages.h"
#include "startup/entry.h"
#include "startup/startup.h"
#include "state/extract_state.h"
#include "ui/run_view.h"

namespace {

// The runner's own failures, apart from every code of the program.
enum { RUNNER_USAGE = 64 };

const char kUsage[] =
    "usage: sorvex-run [options] FILE [TAIL...]\n"
    "\n"
    "Runs the self-extractor FILE natively: its start-up, then one Unzip command\n"
    "of the main dialog. TAIL is the command-line tail the program receives\n"
    "(joined with spaces), e.g. /auto C:\\out or -info.\n"
    "\n"
    "options:\n"
    "  --folder TEXT    type TEXT into the Unzip To field (default: the folder\n"
    "                   the dialog proposes)\n"
    "  --overwrite      tick \"Overwrite files without prompting\"\n"
    "  --password TEXT  type TEXT into the password dialog and press OK; without\n"
    "                   it the password dialog, when shown, is cancelled (the\n"
    "                   command line is visible to other users: prefer the next)\n"
    "  --password-file FILE  the same, read from the first line of FILE\n"
    "  --answer LIST    answers to the message boxes, in order, separated by\n"
    "                   commas: yes, no, ok, cancel, abort, retry, ignore\n"
    "  --answers FILE   the same, read from FILE (commas, spaces or lines)\n"
    "  --drive X=FOLDER make X: a removable drive holding FOLDER, labelled with\n"
    "                   the first line of FOLDER/label (or FOLDER/.windows-label);\n"
    "                   FILE may then be given as X:\\NAME\n"
    "  --swap LIST      disks for that drive, separated by commas: while the nth\n"
    "                   box is shown, the nth FOLDER of LIST goes into the drive\n"
    "                   ('-' leaves the drive as it is, 'none' empties it)\n"
    "  --code-page N    the system's ANSI code page, e.g. 1252, 1251 or 932\n"
    "                   (default 1252): names marked as UTF-8 are written in it\n"
    "  --utf8-process   the process code page is UTF-8, as the manifest asks\n"
    "                   (Windows 10 1903 and later); --code-page stays the\n"
    "                   system's legacy one, that unmarked names are read in\n"
    "  --ui-language ID the user interface language, as GetUserDefaultUILanguage\n"
    "                   gives it, e.g. 0x0407 (German) or 0x0411 (Japanese);\n"
    "                   default 0x0409 (English)\n"
    "  --version        the version of sorvex-run\n"
    "  -h, --help       this text\n"
    "\n"
    "Boxes without a scripted answer get a cautious user's: OK where it is the\n"
    "only button, No to yes/no questions, Cancel or Abort otherwise. Each box is\n"
    "printed to stderr as: box | title | buttons | answer | text. The status\n"
    "line at the end of the run goes to stdout.\n"
    "\n"
    "exit status: the self-extractor's own, as the Windows program ends:\n"
    "  0  every entry extracted\n"
    "  1  cancelled or aborted by the user, or no run started (start-up\n"
    "     declined, folder refused, password dialog cancelled)\n"
    "  2  a damaged or unreadable file\n"
    "  3  a file or folder could not be written\n"
    "  4  a wrong or missing password\n"
    "  6  the run completed, but existing files were kept\n"
    "  7  not enough memory\n"
    "  64 usage error, no configuration block in FILE, or an answer that\n"
    "     fits no button.\n";

struct Answer {
  const char* name;
  int id;
};
const Answer kAnswers[] = {{"ok", IDOK},         {"cancel", IDCANCEL}, {"abort", IDABORT}, {"retry", IDRETRY},
                           {"ignore", IDIGNORE}, {"yes", IDYES},       {"no", IDNO}};

const char* AnswerName(int id) {
  for (const Answer& a : kAnswers)
    if (a.id == id) return a.name;
  return "?";
}

// The buttons of a box type, by their answers.
std::string Buttons(UINT type) {
  switch (type & 0xF) {
    case MB_OK:
      return "ok";
    case MB_OKCANCEL:
      return "ok/cancel";
    case 2:
      return "abort/retry/ignore";
    case MB_YESNOCANCEL:
      return "yes/no/cancel";
    case MB_YESNO:
      return "yes/no";
    case 5:
      return "retry/cancel";
    default:
      return "?";
  }
}

bool FitsBox(int answer, UINT type) {
  std::string buttons = "/" + Buttons(type) + "/";
  return buttons.find(std::string("/") + AnswerName(answer) + "/") != std::string::npos;
}

std::deque<int> script;

// The removable drive of a spanned set and the disks lined up for it.
char diskDrive = 0;
std::string driveFolder;
std::deque<std::string> swaps;

// The first line of a label file, without its line end and trailing blanks;
// "" when there is none.
std::string LabelLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return "";
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

// Puts the folder in the drive ("none": no disk) with the label it carries.
void InsertDisk(const std::string& folder) {
  if (folder == "none") {
    PosixMapDrive(diskDrive, "/nonexistent/no-disk", DRIVE_REMOVABLE);
    return;
  }
  PosixMapDrive(diskDrive, folder, DRIVE_REMOVABLE);
  std::string label = LabelLine(folder + "/label");
  PosixSetVolumeLabel(diskDrive, label.empty() ? LabelLine(folder + "/.windows-label") : label);
}

void SwapForThisBox() {
  if (swaps.empty()) return;
  std::string next = swaps.front();
  swaps.pop_front();
  if (next == "-") return;
  InsertDisk(next);
  fprintf(stderr, "disk | %c: | %s\n", diskDrive, next.c_str());
}

void AddAnswers(const std::string& list) {
  std::string word;
  std::string normalised = list;
  for (char& c : normalised)
    if (c == ',' || c == '\n' || c == '\r' || c == '\t') c = ' ';
  std::stringstream words(normalised);
  while (words >> word) {
    int id = 0;
    for (const Answer& a : kAnswers)
      if (strcasecmp(a.name, word.c_str()) == 0) id = a.id;
    if (!id) throw UsageError("unknown answer '" + word + "'");
    script.push_back(id);
  }
}

std::string OneLine(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return out;
}

int PrintAndAnswer(const BoxRecord& box) {
  SwapForThisBox();
  int answer = box.answer;  // the cautious user's, unless scripted
  if (!script.empty()) {
    answer = script.front();
    script.pop_front();
    if (!FitsBox(answer, box.type)) {
      fprintf(stderr, "sorvex-run: scripted answer '%s' fits no button of this box (%s): %s\n", AnswerName(answer),
              Buttons(box.type).c_str(), OneLine(box.text).c_str());
      exit(RUNNER_USAGE);
    }
  }
  fprintf(stderr, "box | %s | %s | %s | %s\n", box.title.c_str(), Buttons(box.type).c_str(), AnswerName(answer),
          OneLine(box.text).c_str());
  return answer;
}

// The first line of a file, without its line end.
std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) throw UsageError("cannot read a password from " + path);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::string WholeFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw UsageError("cannot read " + path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

enum class Mode { Run, Help, Version };

// What the user does in the dialogs.
struct UserInput {
  const char* folder = nullptr;  // typed into the Unzip To field; null keeps the proposed one
  bool overwrite = false;        // tick "Overwrite files without prompting"
  bool passwordGiven = false;    // type the password and press OK; else Cancel
  UINT codePage = 1252;          // the system's ANSI code page
  bool utf8Process = false;      // the process code page is UTF-8
  WORD uiLanguage = 0x0409;      // the user interface language
  std::string password;
};

enum {
  ID_UNZIP = 1,
  ID_OVERWRITE = 102,
  ID_FOLDER = 106,
  ID_PASSWORD = 402,
};

// Parses the options into options and the script; returns the operands
// (FILE and the tail).
std::vector<std::string> ParseArguments(int argc, char** argv, UserInput& options, Mode& mode) {
  const std::vector<OptionSpec> table = {
      {"--help", "-h", false, [&](const std::string&) { mode = Mode::Help; }},
      {"--version", nullptr, false, [&](const std::string&) { mode = Mode::Version; }},
      {"--overwrite", nullptr, false, [&](const std::string&) { options.overwrite = true; }},
      {"--folder", nullptr, true,
       [&](const std::string& v) {
         static std::string folder;  // options.folder points into it
         folder = v;
         options.folder = folder.c_str();
       }},
      {"--password", nullptr, true,
       [&](const std::string& v) {
         options.passwordGiven = true;
         options.password = v;
       }},
      {"--password-file", nullptr, true,
       [&](const std::string& v) {
         options.passwordGiven = true;
         options.password = FirstLine(v);
       }},
      {"--code-page", nullptr, true,
       [&](const std::string& v) {
         char* end = nullptr;
         unsigned long page = strtoul(v.c_str(), &end, 10);
         if (v.empty() || *end || page == 0 || page > 65535) throw UsageError("--code-page takes a number, not " + v);
         options.codePage = (UINT)page;
       }},
      {"--utf8-process", nullptr, false, [&](const std::string&) { options.utf8Process = true; }},
      {"--ui-language", nullptr, true,
       [&](const std::string& v) {
         char* end = nullptr;
         unsigned long id = strtoul(v.c_str(), &end, 0);
         if (v.empty() || *end || id == 0 || id > 0xFFFF)
           throw UsageError("--ui-language takes a language id, not " + v);
         options.uiLanguage = (WORD)id;
       }},
      {"--answer", nullptr, true, AddAnswers},
      {"--answers", nullptr, true, [](const std::string& v) { AddAnswers(WholeFile(v)); }},
      {"--drive", nullptr, true,
       [](const std::string& v) {
         if (v.size() < 3 || v[1] != '=' || !isalpha((unsigned char)v[0]))
           throw UsageError("--drive takes X=FOLDER, not " + v);
         diskDrive = (char)toupper((unsigned char)v[0]);
         driveFolder = v.substr(2);
       }},
      {"--swap", nullptr, true,
       [](const std::string& v) {
         std::stringstream list(v);
         for (std::string folder; std::getline(list, folder, ',');) swaps.push_back(folder);
       }},
  };
  return ParseOptions(argc, argv, table, Operands::EndOptions);
}

}  // namespace

// The user's steps: the field, the check box, Unzip (unless the file presses
// it itself, in auto mode) and the password dialog's field and OK.
void PlayUser(const UserInput& input) {
  if (input.folder) PosixAddUserStep(PosixType(ID_FOLDER, input.folder));
  if (input.overwrite)
    PosixAddUserStep([](HWND dialog) {
      if (!IsDlgButtonChecked(dialog, ID_OVERWRITE)) PosixClick(ID_OVERWRITE)(dialog);
    });
  PosixAddUserStep([](HWND dialog) {
    if (!state.autoMode) PosixClick(ID_UNZIP)(dialog);
  });
  if (input.passwordGiven) {
    PosixAddUserStep(PosixType(ID_PASSWORD, input.password), ID_PASSWORD);
    PosixAddUserStep(PosixClick(IDOK), ID_PASSWORD);
  }
}

int main(int argc, char** argv) {
  UserInput options;
  Mode mode = Mode::Run;
  std::vector<std::string> operands;
  try {
    operands = ParseArguments(argc, argv, options, mode);
    if (mode == Mode::Run && operands.empty()) throw UsageError("no FILE given");
    if (!swaps.empty() && !diskDrive) throw UsageError("--swap needs --drive");
  } catch (const UsageError& e) {
    fprintf(stderr, "sorvex-run: %s\n%s", e.what(), kUsage);
    return RUNNER_USAGE;
  }
  if (mode == Mode::Help) {
    fputs(kUsage, stdout);
    return 0;
  }
  if (mode == Mode::Version) {
    printf("sorvex-run %s\n", SorvexVersion());
    return 0;
  }
  const char* file = operands[0].c_str();
  std::string tail;
  for (size_t i = 1; i < operands.size(); i++) tail += (tail.empty() ? "" : " ") + operands[i];

  PosixResetPlatform();  // Z: on the host root, the current folder seen through it
  PosixSetCodePage(options.codePage);
  PosixSetUtf8Process(options.utf8Process);
  PosixSetUiLanguage(options.uiLanguage);
  PosixKeepWindowLog(false);  // nothing here reads it
  PosixUseHostClock();        // a run pumps and repaints as often as the stub's
  if (diskDrive) InsertDisk(driveFolder);
  // FILE as the program sees its own name: a Windows path on a mapped drive,
  // or a host path (seen through Z:).
  bool windowsName = isalpha((unsigned char)file[0]) && file[1] == ':';
  std::string hostFile = windowsName ? PosixHostPath(file) : file;
  if (hostFile.empty() || !LoadConfigFromFile(hostFile.c_str())) {
    fprintf(stderr, "sorvex-run: %s: no self-extractor configuration block found\n", file);
    return RUNNER_USAGE;
  }
  PosixSetModuleFileName(windowsName ? std::string(file) : PosixWindowsPath(file));
  PosixSetBoxHook(PrintAndAnswer);

  PlayUser(options);
  // The main dialog is the one without an owner; its status line tells how
  // the Unzip command ended.
  bool dialogShown = false, ran = false, completed = false;
  std::string status;
  PosixSetDialogEndHook([&](HWND dialog, INT_PTR) {
    if (dialog != state.mainWindow) return;
    dialogShown = true;
    status = PosixControlText(dialog, STATUS_ID);
    char done[MESSAGE_SIZE];
    wsprintfA(done, Msg(MSG_UNZIPPED), state.filesExtracted);
    completed = status == done;
    ran = completed || status == Msg(MSG_ABORTED);
  });

  std::string tailBuffer = tail;
  int code = SfxMain(nullptr, &tailBuffer[0]);
  ReleaseStartupState();

  if (!dialogShown && !state.silent) {
    fprintf(stderr, "sorvex-run: start-up ended before the main dialog\n");
    return code;
  }
  if (!status.empty()) printf("%s\n", status.c_str());
  if (!ran && !state.silent) fprintf(stderr, "sorvex-run: the Unzip command stopped before a run\n");
  fflush(stdout);
  return code;
}

// Delivering software without a user: the silent run, its log and its
// password file. A silent run shows nothing at all; every box it would have
// shown goes to the log (ShowBox) and its outcome is the exit code.
#include "startup/delivery.h"

#include <string.h>

#include "extract/default_folder.h"
#include "extract/path_parts.h"
#include "extract/run_extraction.h"
#include "extract/text.h"
#include "services/fatal.h"
#include "services/messages.h"
#include "services/password.h"
#include "state/extract_state.h"

enum {
  PASSWORD_LINE_SIZE = 256,
  WSPRINTF_LIMIT = 1024,           // the most that wsprintfA writes
  RUN_LINE_SIZE = WSPRINTF_LIMIT,  // the command line of the program run
  // The program's full path: the folder, a backslash, the command's first word.
  RUN_PATH_SIZE = FOLDER_SIZE + HEADER_RUN_LIMIT + 2,
};

static const char kNotStartedText[] = "Cannot start %.400s";
static const char kShellSyntax[] = "%!^&|<>()\"";

void PrepareUnzipFolder() {
  if (!state.unzipFolder[0])
    DefaultUnzipFolder(state.unzipFolder);
  else if (lstrcmpiA(state.unzipFolder, ".") == 0)
    CurrentFolder(state.unzipFolder, FOLDER_SIZE);
}

const char* UnzipFolderRefusal() {
  if (!state.unzipFolder[0]) return Msg(MSG_NO_FOLDER);
  if (HasSlashInDbcsChar(state.unzipFolder)) return kUnsupportedFolderText;
  return nullptr;
}

// The first line of the password file becomes the password; the copy read
// is wiped.
static bool ReadPasswordFile(const char* name) {
  HFILE file = _lopen(name, OF_READ | OF_SHARE_DENY_WRITE);
  if (file == HFILE_ERROR) return false;
  char line[PASSWORD_LINE_SIZE];
  UINT length = _lread(file, line, PASSWORD_LINE_SIZE - 1);
  _lclose(file);
  if (length == (UINT)-1) return false;
  UINT end = 0;
  while (end < length && line[end] != '\r' && line[end] != '\n') end++;
  line[end] = 0;
  bool stored = StorePassword(line, end);
  SecureWipe(line, sizeof line);
  return stored;
}

bool OpenSilentFiles() {
  if (state.logName) {
    state.logFile = _lcreat(state.logName, 0);
    if (state.logFile == HFILE_ERROR) {
      state.logFile = 0;
      state.exitCode = EXIT_WRITE;
      return false;
    }
  }
  if (state.passwordFileName && !ReadPasswordFile(state.passwordFileName)) {
    ShowBox(nullptr, Msg(MSG_NO_PASSWORD), kBoxTitle, MB_OK);
    state.exitCode = EXIT_PASSWORD;
    return false;
  }
  return true;
}

void RunSilently() {
  if (OpenSilentFiles()) {
    PrepareUnzipFolder();
    const char* refusal = UnzipFolderRefusal();
    if (refusal) {
      ShowBox(nullptr, refusal, kBoxTitle, MB_OK);
      state.exitCode = EXIT_WRITE;
    } else {
      RunExtraction();
    }
  }
  if (state.logFile) _lclose(state.logFile);
  state.logFile = 0;
}

// ---- The private folder ----------------------------------------------------------

enum {
  NAME_ATTEMPTS = 16,  // names drawn before giving up (a clash is 1 in 2^64)
  NAME_ROOM = 24,      // "sfx", 16 hex digits, the NUL, and room to spare
};

bool MakePrivateFolder() {
  char* folder = state.privateFolder;
  DWORD length = TemporaryFolder(folder, FOLDER_SIZE);
  if (length == 0 || length + NAME_ROOM > FOLDER_SIZE) length = 0;
  if (length && folder[length - 1] != '\\') folder[length++] = '\\';
  for (int attempt = 0; length && attempt < NAME_ATTEMPTS; attempt++) {
    DWORD random[2];
    if (!SystemFunction036(random, sizeof random)) break;
    wsprintfA(folder + length, "sfx%08lx%08lx", random[0], random[1]);
    // Made with an access list of its own (the user, SYSTEM and the
    // Administrators), nothing inherited from the temporary folder: other
    // users can neither read nor plant anything in it, also in the system's
    // Temp folder. The call fails on any existing name: folder, file or
    // link.
    if (CreatePrivateDirectory(folder)) return true;
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  folder[0] = 0;
  return false;
}

// ---- The program run after extraction --------------------------------------------

// The kinds of program, by the file's extension (the last dot of the path:
// the builder made sure that the program's name has one).
enum ProgramKind { PROGRAM_NONE, PROGRAM_EXE, PROGRAM_MSI, PROGRAM_SCRIPT };

static ProgramKind KindOf(const char* program) {
  const char* dot = nullptr;
  for (const char* p = program; *p; p++)
    if (*p == '.') dot = p;
  if (!dot || strlen(dot) != 4) return PROGRAM_NONE;
  // The four bytes of the extension, lower-cased (bit 5 set on the letters;
  // the dot stays a dot).
  uint32_t extension = ((uint32_t)(BYTE)dot[1] | (uint32_t)(BYTE)dot[2] << 8 | (uint32_t)(BYTE)dot[3] << 16) | 0x202020;
  switch (extension) {
    case 'e' | 'x' << 8 | 'e' << 16:
      return PROGRAM_EXE;
    case 'm' | 's' << 8 | 'i' << 16:
      return PROGRAM_MSI;
    case 'c' | 'm' << 8 | 'd' << 16:
    case 'b' | 'a' << 8 | 't' << 16:
      return PROGRAM_SCRIPT;
  }
  return PROGRAM_NONE;
}

static bool HoldsAnyOf(const char* text, const char* characters) {
  for (; text && *text; text++) {
    if ((BYTE)*text < ' ') return true;
    for (const char* c = characters; *c; c++)
      if (*text == *c) return true;
  }
  return false;
}

// Builds the application and the command line of the run; false when the
// command cannot be run safely or does not fit. Kept out of its caller: the
// stub has no stack probe, so no frame may pass a page (4 KiB).
__attribute__((noinline)) static bool BuildProgramLine(char* application, char* line) {
  // The program's full path: the extraction folder and the command's first
  // word (quoted when it holds spaces); the rest are the command's own
  // arguments. The builder refused a program that is absolute or climbs out
  // of the folder. The folder and the command fit the path together.
  char path[RUN_PATH_SIZE];
  CopyText(path, state.unzipFolder);
  AppendBackslash(path);
  char* to = path + strlen(path);
  const char* p = state.runCommand;
  char end = ' ';
  if (*p == '"') end = *p++;
  for (; *p && *p != end; p++) *to++ = *p == '/' ? '\\' : *p;
  *to = 0;
  if (*p == '"') p++;
  const char* ownArgs = p;
  const char* passed = state.passedArgs ? state.passedArgs : "";

  ProgramKind kind = KindOf(path);
  if (kind == PROGRAM_NONE) return false;
  // wsprintfA writes at most 1024 bytes: the parts must fit together.
  if (strlen(path) + strlen(ownArgs) + strlen(passed) + MAX_PATH + 32 >= WSPRINTF_LIMIT) return false;
  if (kind == PROGRAM_EXE) {
    CopyText(application, path);
  } else {
    UINT folderLength = SystemFolder(application, MAX_PATH);
    if (folderLength == 0 || folderLength >= MAX_PATH) return false;
    lstrcpyA(application + folderLength, kind == PROGRAM_MSI ? "\\msiexec.exe" : "\\cmd.exe");
  }
  // cmd.exe reads its line as a script: nothing from outside the file may
  // bring its syntax in, not even inside quotes (% and ! expand there).
  if (kind == PROGRAM_SCRIPT && (HoldsAnyOf(path, kShellSyntax) || HoldsAnyOf(passed, kShellSyntax))) return false;

  // Every name is quoted as CreateProcess and the programs' own argument
  // parsers expect; the arguments passed on keep the quoting they were given
  // in, after the program's name, so they cannot change which program runs.
  static const char* const kFormats[] = {
      "\"%s\"%s%s%s",                   // PROGRAM_EXE (the application is left out)
      "\"%s\" /i \"%s\"%s%s%s",         // PROGRAM_MSI
      "\"%s\" /d /c \"\"%s\"%s%s%s\"",  // PROGRAM_SCRIPT
  };
  const char* gap = *passed ? " " : "";
  if (kind == PROGRAM_EXE)
    wsprintfA(line, kFormats[0], path, ownArgs, gap, passed);
  else
    wsprintfA(line, kFormats[kind - PROGRAM_EXE], application, path, ownArgs, gap, passed);
  return true;
}

// The command line without the program's name: what follows the quoted
// name that every line of BuildProgramLine begins with.
static const char* ArgumentsOf(const char* line) {
  const char* p = line + 1;
  while (*p && *p != '"') p++;
  if (*p) p++;
  while (*p == ' ') p++;
  return p;
}

// Starts the program and waits for it. A program that needs an
// administrator, which CreateProcess refuses unless this process is one
// already, goes through the shell instead, with the same folder and
// arguments: the shell asks the user's consent. False, the reason in
// GetLastError(), when it did not start.
static bool StartAndWait(const char* application, char* line, DWORD* code) {
  HANDLE process;
  BOOL started = StartProgram(application, line, state.unzipFolder, &process);
  if (!started && GetLastError() == ERROR_ELEVATION_REQUIRED)
    started = StartProgramElevated(application, ArgumentsOf(line), state.unzipFolder, state.silent, &process);
  if (!started) return false;
  SetLastError(NO_ERROR);
  return WaitForProgram(process, code);
}

void RunProgramAfterExtraction() {
  char application[RUN_PATH_SIZE];
  char line[RUN_LINE_SIZE];
  DWORD code = 0;
  if (BuildProgramLine(application, line)) {
    if (StartAndWait(application, line, &code)) {
      state.exitCode = (int)code;
      return;
    }
    // The user declined the administrator's prompt: the user's cancel, as
    // Cancel anywhere else, with no box.
    if (GetLastError() == ERROR_CANCELLED) {
      state.exitCode = EXIT_CANCELLED;
      return;
    }
  }
  wsprintfA(state.messageText, kNotStartedText, state.runCommand);
  ShowBox(nullptr, state.messageText, kBoxTitle, MB_ICONERROR | MB_OK);
  state.exitCode = EXIT_NOT_STARTED;
}

// Delivering software without a user: the silent run, its log and its
// password file. A silent run shows nothing at all; every box it would have
// shown goes to the log (ShowBox) and its outcome is the exit code.
#include "startup/delivery.h"

#include <string.h>

#include "extract/default_folder.h"
#include "extract/path_parts.h"
#include "extract/run_extraction.h"
#include "extract/text.h"
#include "format/run_command.h"
#include "format/sfx_config.h"
#include "resources/language_ids.h"
#include "services/fatal.h"
#include "services/messages.h"
#include "services/password.h"
#include "services/process_code_page.h"
#include "state/extract_state.h"

enum {
  PASSWORD_LINE_SIZE = 256,
  WSPRINTF_LIMIT = 1024,           // the most that wsprintfA writes
  RUN_LINE_SIZE = WSPRINTF_LIMIT,  // the command line of the program run
  // The program's full path: the folder (fewer than 260 units, each at most
  // 3 bytes: UnzipFolderRefusal saw to it), a backslash, the command's first
  // word.
  RUN_FOLDER_SIZE = 3 * MAX_PATH,
  RUN_PATH_SIZE = RUN_FOLDER_SIZE + HEADER_RUN_LIMIT + 2,
};

// ---- The password file -----------------------------------------------------------

// Its first line becomes the password, and that line must fit whole: a longer
// one is refused, never cut to a password other than the one written. The
// file is read as the editors and shells of Windows write text: UTF-8 with or
// without its byte-order mark (Windows PowerShell 5.1's Set-Content
// -Encoding UTF8 writes the mark), UTF-16 little- or big-endian after its
// mark (its > and Out-File), with CRLF or LF. A file without a mark is taken
// byte for byte, as it always was; a marked one is converted into the process
// code page, in which a typed password comes too.
enum {
  PASSWORD_FILE_READ = 2 * PASSWORD_LINE_SIZE + 4,  // a whole UTF-16 line, its mark and its end
  PASSWORD_WIDE_LINE = PASSWORD_LINE_SIZE,
};

enum PasswordFileVerdict { PASSWORD_FILE_READ_OK, PASSWORD_FILE_UNREADABLE, PASSWORD_FILE_LINE_TOO_LONG };

// The text of the file, in bytes and as UTF-16 code units. The two parts of
// a frame stay apart: the stub has no stack probe.
struct PasswordFileText {
  BYTE raw[PASSWORD_FILE_READ];
  WCHAR wide[PASSWORD_WIDE_LINE];
  char line[PASSWORD_LINE_SIZE];
};

static bool IsLineEnd(UINT c) { return c == '\r' || c == '\n'; }

// The first line of a UTF-16 text of length bytes (after its mark), in
// text->wide; -1 when it does not fit, else its length in code units.
static int Utf16Line(PasswordFileText* text, UINT from, UINT length, bool bigEndian, bool whole) {
  int units = 0;
  for (UINT at = from; at + 1 < length; at += 2, units++) {
    UINT unit = bigEndian ? (UINT)text->raw[at] << 8 | text->raw[at + 1] : text->raw[at] | (UINT)text->raw[at + 1] << 8;
    if (IsLineEnd(unit)) return units;
    if (units == PASSWORD_WIDE_LINE - 1) return -1;
    text->wide[units] = (WCHAR)unit;
  }
  return whole ? units : -1;
}

// The first line as the password, in text->line (NUL-terminated).
__attribute__((noinline)) static PasswordFileVerdict ReadPasswordLine(const char* name, PasswordFileText* text) {
  HFILE file = _lopen(name, OF_READ | OF_SHARE_DENY_WRITE);
  if (file == HFILE_ERROR) return PASSWORD_FILE_UNREADABLE;
  UINT length = _lread(file, text->raw, PASSWORD_FILE_READ);
  _lclose(file);
  if (length == (UINT)-1) return PASSWORD_FILE_UNREADABLE;
  // The whole file was read: a line without its end runs to the file's end.
  const bool whole = length < PASSWORD_FILE_READ;
  const BYTE* raw = text->raw;
  bool utf16 = length >= 2 && ((raw[0] == 0xFF && raw[1] == 0xFE) || (raw[0] == 0xFE && raw[1] == 0xFF));
  bool utf8Mark = length >= 3 && raw[0] == 0xEF && raw[1] == 0xBB && raw[2] == 0xBF;
  int units = 0;
  if (utf16) {
    units = Utf16Line(text, 2, length, raw[0] == 0xFE, whole);
  } else {
    UINT from = utf8Mark ? 3 : 0, end = from;
    while (end < length && !IsLineEnd(raw[end])) end++;
    if (end == length && !whole) return PASSWORD_FILE_LINE_TOO_LONG;
    if (end - from > PASSWORD_LINE_SIZE - 1) return PASSWORD_FILE_LINE_TOO_LONG;
    if (!utf8Mark || IsUtf8Process()) {
      memcpy(text->line, raw + from, end - from);
      text->line[end - from] = 0;
      return PASSWORD_FILE_READ_OK;
    }
    units = end == from ? 0
                        : MultiByteToWideChar(CP_UTF8, 0, (const char*)raw + from, (int)(end - from), text->wide,
                                              PASSWORD_WIDE_LINE - 1);
    // At most 255 bytes give at most 255 code units: a failure is no size.
    if (units == 0 && end != from) return PASSWORD_FILE_UNREADABLE;
  }
  if (units < 0) return PASSWORD_FILE_LINE_TOO_LONG;
  if (units == 0) {
    text->line[0] = 0;
    return PASSWORD_FILE_READ_OK;
  }
  // Into the process code page; a character the legacy one lacks cannot be
  // typed there either, and no look-alike stands in for it.
  BOOL lacking = FALSE;
  bool utf8 = IsUtf8Process();
  int bytes = WideCharToMultiByte(utf8 ? CP_UTF8 : CP_ACP, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, text->wide, units,
                                  text->line, PASSWORD_LINE_SIZE - 1, nullptr, utf8 ? nullptr : &lacking);
  if (bytes == 0) return PASSWORD_FILE_LINE_TOO_LONG;
  if (lacking) return PASSWORD_FILE_UNREADABLE;
  text->line[bytes] = 0;
  return PASSWORD_FILE_READ_OK;
}

// Reads the password file into the password; false, with its box shown,
// when none was taken. Every copy read is wiped.
static bool ReadPasswordFile(const char* name) {
  PasswordFileText text;
  PasswordFileVerdict verdict = ReadPasswordLine(name, &text);
  bool stored = verdict == PASSWORD_FILE_READ_OK && StorePassword(text.line, strlen(text.line));
  SecureWipe(&text, sizeof text);
  if (!stored)
    ShowBox(nullptr, verdict == PASSWORD_FILE_LINE_TOO_LONG ? Text(TEXT_PASSWORD_LINE_TOO_LONG) : Msg(MSG_NO_PASSWORD),
            kBoxTitle, MB_OK);
  return stored;
}

bool OpenSilentLog() {
  if (!state.logName || state.logFile) return true;
  state.logFile = _lcreat(state.logName, 0);
  if (state.logFile != HFILE_ERROR) return true;
  state.logFile = 0;
  state.exitCode = EXIT_WRITE;
  return false;
}

void CloseSilentLog() {
  if (state.logFile) _lclose(state.logFile);
  state.logFile = 0;
}

void RunSilently() {
  if (!state.passwordFileName || ReadPasswordFile(state.passwordFileName)) {
    PrepareUnzipFolder();
    // A program that cannot be started is found before anything is unpacked.
    const char* refusal = RunCommandRefusal();
    int code = EXIT_NOT_STARTED;
    if (!refusal) {
      refusal = UnzipFolderRefusal();
      code = EXIT_WRITE;
    }
    if (refusal) {
      ShowBox(nullptr, refusal, kBoxTitle, MB_OK);
      state.exitCode = code;
    } else {
      RunExtraction();
    }
  } else {
    state.exitCode = EXIT_PASSWORD;
  }
  CloseSilentLog();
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
    // Made with an access list of its own (SYSTEM, the Administrators and
    // its owner), nothing inherited from the temporary folder: other users,
    // and the same user's unelevated programs when this one is elevated,
    // can neither read nor plant anything in it, also in the system's Temp
    // folder. The call fails on any existing name: folder, file or link.
    if (CreatePrivateDirectory(folder)) return true;
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  folder[0] = 0;
  return false;
}

// ---- The program run after extraction --------------------------------------------

// Builds the application and the command line of the run; false when the
// command cannot be run safely or does not fit. Kept out of its caller: the
// stub has no stack probe, so no frame may pass a page (4 KiB).
__attribute__((noinline)) static bool BuildProgramLine(char* application, char* line) {
  // The builder took only a command whose program lies inside the folder;
  // the same check again, in case the file was made otherwise.
  if (JudgeRunCommand(state.runCommand) != RUN_COMMAND_SOUND) return false;
  RunCommandParts parts;
  SplitRunCommand(state.runCommand, &parts);
  // The program's full path: the extraction folder and the command's first
  // word; the rest are the command's own arguments. The folder and the
  // command fit the path together.
  char path[RUN_PATH_SIZE];
  if (strlen(state.unzipFolder) >= RUN_FOLDER_SIZE) return false;
  CopyText(path, state.unzipFolder);
  AppendBackslash(path);
  char* to = path + strlen(path);
  for (size_t i = 0; i < parts.programLength; i++) *to++ = parts.program[i] == '/' ? '\\' : parts.program[i];
  *to = 0;
  const char* ownArgs = parts.ownArgs;
  const char* passed = state.passedArgs ? state.passedArgs : "";

  RunProgramKind kind = RunProgramKindOf(parts.program, parts.programLength);
  // wsprintfA writes at most 1024 bytes: the parts must fit together.
  if (strlen(path) + strlen(ownArgs) + strlen(passed) + MAX_PATH + 32 >= WSPRINTF_LIMIT) return false;
  if (kind == RUN_PROGRAM_EXE) {
    CopyText(application, path);
  } else {
    UINT folderLength = SystemFolder(application, MAX_PATH);
    if (folderLength == 0 || folderLength >= MAX_PATH) return false;
    lstrcpyA(application + folderLength, kind == RUN_PROGRAM_MSI ? "\\msiexec.exe" : "\\cmd.exe");
  }
  if (kind == RUN_PROGRAM_SCRIPT && ScriptRefusesFolderOrArgs()) return false;

  // Every name is quoted as CreateProcess and the programs' own argument
  // parsers expect; the arguments passed on keep the quoting they were given
  // in, after the program's name, so they cannot change which program runs.
  // cmd.exe runs with delayed expansion off, whatever the registry says:
  // a '!' in the folder is then a plain character.
  static const char* const kFormats[] = {
      "\"%s\"%s%s%s",                          // RUN_PROGRAM_EXE (the application is left out)
      "\"%s\" /i \"%s\"%s%s%s",                // RUN_PROGRAM_MSI
      "\"%s\" /d /v:off /c \"\"%s\"%s%s%s\"",  // RUN_PROGRAM_SCRIPT
  };
  const char* gap = *passed ? " " : "";
  if (kind == RUN_PROGRAM_EXE)
    wsprintfA(line, kFormats[0], path, ownArgs, gap, passed);
  else
    wsprintfA(line, kFormats[kind - RUN_PROGRAM_EXE], application, path, ownArgs, gap, passed);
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
  char* application = state.workPath;  // free once the run is over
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
  FormatText(state.messageText, MESSAGE_SIZE, Text(TEXT_NOT_STARTED), state.runCommand);
  ShowBox(nullptr, state.messageText, kBoxTitle, MB_ICONERROR | MB_OK);
  state.exitCode = EXIT_NOT_STARTED;
}

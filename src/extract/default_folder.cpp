// The default Unzip To folder.
//
// Candidates in order: TMP, TEMP, the Windows folder's TEMP. A value that
// does not fit the room given to its query is never used: the query then
// reports the size it needs and fills nothing, so such a candidate is passed
// over like an unset one.
#include "extract/default_folder.h"

#include "extract/entry_names.h"
#include "extract/path_parts.h"
#include "extract/target_paths.h"
#include "extract/text.h"
#include "format/run_command.h"
#include "format/sfx_config.h"
#include "resources/language_ids.h"
#include "services/fatal.h"
#include "services/messages.h"
#include "services/process_code_page.h"
#include "state/extract_state.h"

enum {
  ENVIRONMENT_ROOM = FOLDER_SIZE,  // a value as long as a folder may be, and the NUL
  WIDE_ROOM = 261,                 // a value read on the stack; a longer one in memory allocated for it
  WINDOWS_ROOM = 250,              // leaves space for "\TEMP"
};

BOOL HasSlashInDbcsChar(const char* path) {
  if (!path) return FALSE;
  for (const char* p = path; *p;) {
    const char* next = CharNextA(p);
    if (next - p > 1 && (IsPathSeparator(p[0]) || IsPathSeparator(p[1]))) return TRUE;
    p = next;
  }
  return FALSE;
}

void TrimTrailingBackslash(char* path) {
  size_t n = strlen(path);
  if (n > 2 && path[n - 1] == '\\' && path[n - 2] != '\\' && path[n - 2] != ':') path[n - 1] = 0;
}

char* CurrentFolder(char* buffer, DWORD size) {
  // A folder that does not fit is reported by its size and not written.
  GetCurrentDirectoryA(size, buffer);
  return buffer;
}

// The value of the environment variable name (ASCII) in candidate, and its
// length; ENVIRONMENT_ROOM or more when it does not fit. In the UTF-8
// process code page the value is asked for in UTF-16 and converted: Wine's
// A call cuts a UTF-8 value at its length in characters.
static DWORD EnvironmentValue(const char* name, char* candidate) {
  if (!IsUtf8Process()) return GetEnvironmentVariableA(name, candidate, ENVIRONMENT_ROOM);
  WCHAR wideName[8] = {};
  for (int i = 0; name[i]; i++) wideName[i] = (WCHAR)name[i];
  WCHAR small[WIDE_ROOM];
  WCHAR* wide = small;
  DWORD room = WIDE_ROOM;
  DWORD units = GetEnvironmentVariableW(wideName, wide, room);
  if (units >= room) {  // too long for the stack: the size it needs, NUL included
    room = units;
    wide = (WCHAR*)LocalAlloc(LMEM_FIXED, room * sizeof(WCHAR));
    units = wide ? GetEnvironmentVariableW(wideName, wide, room) : 0;
  }
  int bytes = units && units < room
                  ? WideCharToMultiByte(CP_UTF8, 0, wide, -1, candidate, ENVIRONMENT_ROOM, nullptr, nullptr)
                  : 0;
  if (wide != small) LocalFree(wide);
  return bytes ? (DWORD)bytes - 1 : (DWORD)ENVIRONMENT_ROOM;
}

// An environment variable that is set, not empty, fits its room and has no
// double-byte character with a slash in it.
static bool FromEnvironment(const char* name, char* candidate) {
  DWORD length = EnvironmentValue(name, candidate);
  return length > 0 && length < ENVIRONMENT_ROOM && !HasSlashInDbcsChar(candidate);
}

static bool FromWindowsFolder(char* candidate) {
  UINT length = GetWindowsDirectoryA(candidate, WINDOWS_ROOM);
  if (length == 0 || length >= WINDOWS_ROOM) return false;
  AppendBackslash(candidate);
  AppendText(candidate, Msg(MSG_TEMP));
  DWORD attributes = 0;
  if (ProbePath(candidate, &attributes)) {
    if (!CreateFolder(candidate)) return false;
  } else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return false;
  }
  return !HasSlashInDbcsChar(candidate);
}

BOOL DefaultUnzipFolder(char* folder) {
  char* candidate = state.workPath;
  if (!FromEnvironment("TMP", candidate) && !FromEnvironment("TEMP", candidate) && !FromWindowsFolder(candidate))
    return FALSE;
  TrimTrailingBackslash(candidate);
  CopyText(folder, candidate);
  return TRUE;
}

void PrepareUnzipFolder() {
  if (!state.unzipFolder[0])
    DefaultUnzipFolder(state.unzipFolder);
  else if (lstrcmpiA(state.unzipFolder, ".") == 0)
    CurrentFolder(state.unzipFolder, FOLDER_SIZE);
}

// A .cmd or .bat starts as `cmd.exe /d /v:off /c ""FOLDER\PROGRAM" ARGS
// PASSED"`: the folder stands inside double quotes, the arguments passed on
// outside them. Neither may bring in syntax of cmd.exe's own.
bool ScriptRefusesFolderOrArgs() {
  return HoldsCmdSyntaxInQuotes(state.unzipFolder) || (state.passedArgs && HoldsCmdSyntax(state.passedArgs));
}

const char* RunCommandRefusal() {
  if (!state.runCommand[0]) return nullptr;
  RunCommandParts parts;
  SplitRunCommand(state.runCommand, &parts);
  if (RunProgramKindOf(parts.program, parts.programLength) != RUN_PROGRAM_SCRIPT || !ScriptRefusesFolderOrArgs())
    return nullptr;
  FormatText(state.messageText, MESSAGE_SIZE, Text(TEXT_SCRIPT_REFUSAL), state.runCommand);
  return state.messageText;
}

// CreateProcess takes a current folder of fewer than 260 characters (the
// NUL and the backslash it adds counted) unless the system enables long
// paths: a deeper folder for the program run after extraction goes by its
// short form, where its volume keeps one. The folder is made first, since
// only an existing one has a short form.
static bool RunFolderFits(const char* folder) {
  return TextUnits(folder, strlen(folder), IsUtf8Process()) < RUN_FOLDER_UNITS;
}

static bool UseShortRunFolder() {
  char* folder = state.unzipFolder;
  if (RunFolderFits(folder)) return true;
  CopyText(state.workPath, folder);
  for (char* p = state.workPath + 1; *p; p++) {
    if (!IsPathSeparator(*p) || p[-1] == ':' || IsPathSeparator(p[-1])) continue;
    char kept = *p;
    *p = 0;
    CreateFolder(state.workPath);
    *p = kept;
  }
  CreateFolder(state.workPath);
  DWORD length = ShortPathName(folder, state.workPath, WORK_PATH_SIZE);
  if (length == 0 || length >= WORK_PATH_SIZE || !RunFolderFits(state.workPath)) return false;
  CopyText(folder, state.workPath);
  return true;
}

const char* UnzipFolderRefusal() {
  if (!state.unzipFolder[0]) return Msg(MSG_NO_FOLDER);
  if (HasSlashInDbcsChar(state.unzipFolder)) return Text(TEXT_UNSUPPORTED_FOLDER);
  if ((sfxConfig.flags & SFX_RUN) && !UseShortRunFolder()) return Text(TEXT_RUN_FOLDER_TOO_LONG);
  return RunCommandRefusal();
}

// Target paths, folders and the overwrite question.
//
// Entry names come from the archive, that is from whoever made it, so they
// are outside input. Before any part of a name is joined under the Unzip To
// folder, MakeEntryNameSafe applies this rule (the same spirit as the
// classic command-line unzip tools):
//
//   cleaned, silently, because the intent is plain and the result is inside:
//     - a drive prefix ("C:" at the start) is dropped;
//     - leading separators are dropped (so "\abs\x", "\\srv\share\x" and
//       "/x" land below the folder), and runs of separators become one '\';
//     - components "." and ".." (and any made only of dots and spaces, which
//       Windows trims to one of those) are dropped, never climbed: the name
//       "a/../../x" becomes "a\x";
//   refused, with kUnsafeNameText naming the entry, ending the run, because
//   no file of that name could be written as the archive means it:
//     - a name with a control character, ':' after the drive prefix (a
//       stream or a drive in the middle), or one of * ? " < > | (patterns,
//       quotes and pipes are not file-name characters on Windows);
//     - a component that Windows reads as a device: CON, PRN, AUX, NUL,
//       CONIN$, CONOUT$, COM1-COM9, LPT1-LPT9 (also with a superscript digit),
//       in any case, with or without an extension, with trailing spaces;
//     - a file name (not ending in a separator) whose last component is
//       dropped by the cleaning: it names no file.
// Separators are found byte by byte, as everywhere in this subsystem; the
// character test steps over double-byte characters with CharNextA, so a
// trail byte that happens to be '|' is not mistaken for one.
//
// With names made safe, every path built here lies below the Unzip To folder.
// ProbePath treats '*' and '?' as plain characters that no file name holds,
// so the folder probe can never match another file by pattern.
#include "extract/target_paths.h"

#include "extract/output_stage.h"
#include "extract/path_parts.h"
#include "extract/text.h"
#include "startup/fatal.h"
#include "startup/messages.h"
#include "state/extract_state.h"

const char kUnsafeNameText[] =
    "Zip contains a filename that could not be unzipped safely:\n%s\nSorvex "
    "Self-Extractor cannot process this Zip file.";
const char kPathTooLongText[] =
    "The path for %s would be longer than Windows allows.  Please choose a "
    "shorter Unzip To folder.";

enum { OVERWRITE_TEXT_SIZE = 320 };

// ---- Names from the archive -------------------------------------------------

[[noreturn]] static void RefuseName(const char* name) {
  wsprintfA(state.messageText, kUnsafeNameText, name);
  ShowFatal(state.messageText);
}

static char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 32) : c; }

// A component made only of dots and spaces: "." and ".." as Windows reads them.
static bool IsDotComponent(const char* s, size_t n) {
  for (size_t i = 0; i < n; i++)
    if (s[i] != '.' && s[i] != ' ') return false;
  return n > 0;
}

// The device test: the part before the first '.', trailing spaces trimmed.
static bool IsDeviceName(const char* s, size_t n) {
  size_t base = 0;
  while (base < n && s[base] != '.') base++;
  while (base > 0 && s[base - 1] == ' ') base--;
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* device : kDevices) {
    size_t i = 0;
    while (i < base && device[i] && UpperAscii(s[i]) == device[i]) i++;
    if (i == base && !device[i]) return true;
  }
  if (base != 4) return false;
  char a = UpperAscii(s[0]), b = UpperAscii(s[1]), c = UpperAscii(s[2]);
  bool port = (a == 'C' && b == 'O' && c == 'M') || (a == 'L' && b == 'P' && c == 'T');
  BYTE digit = (BYTE)s[3];
  bool numbered = (digit >= '1' && digit <= '9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
  return port && numbered;
}

// Control characters, ':' and the characters that no file name may hold.
static bool HasForbiddenCharacter(const char* s) {
  for (const char* p = s; *p; p = CharNextA(p)) {
    if (CharNextA(p) > p + 1) continue;  // a double-byte character
    BYTE c = (BYTE)*p;
    if (c < 0x20 || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' ||
        c == '|')
      return true;
  }
  return false;
}

void MakeEntryNameSafe(char* name) {
  if (!name[0]) return;  // an empty name is handled as the file it claims to be
  char original[TARGET_SIZE];
  CopyText(original, name);
  size_t length = strlen(original);
  bool isFolder = IsPathSeparator(original[length - 1]);
  const char* in = original;
  if (in[0] && in[1] == ':') in += 2;
  if (HasForbiddenCharacter(in)) RefuseName(original);

  char* out = name;
  bool lastDropped = false;
  while (*in) {
    while (IsPathSeparator(*in)) in++;
    if (!*in) break;
    const char* start = in;
    while (*in && !IsPathSeparator(*in)) in++;
    size_t n = (size_t)(in - start);
    lastDropped = IsDotComponent(start, n);
    if (lastDropped) continue;
    if (IsDeviceName(start, n)) RefuseName(original);
    memmove(out, start, n);
    out += n;
    if (*in) *out++ = '\\';
  }
  *out = 0;
  if (!isFolder && (lastDropped || out == name)) RefuseName(original);
}

// ---- Target path ------------------------------------------------------------------

BOOL BuildTargetPath() {
  char work[WORK_PATH_SIZE];
  CopyText(work, state.unzipFolder);
  AppendBackslash(work);
  const char* name = state.targetPath;
  if (IsPathSeparator(name[0])) name++;
  if (strlen(work) + strlen(name) >= TARGET_SIZE) {
    wsprintfA(state.messageText, kPathTooLongText, state.targetPath);
    ShowFatal(state.messageText);
  }
  AppendText(work, name);
  CopyText(state.targetPath, work);
  for (char* p = state.targetPath; *p; p++)
    if (*p == '/') *p = '\\';
  return TRUE;
}

// ---- Folders ----------------------------------------------------------------------

BOOL IsValidDrive(const char* path) {
  char root[4] = {path[0], ':', '\\', 0};
  return GetDriveTypeA(root) > DRIVE_NO_ROOT_DIR;
}

BOOL ProbePath(const char* path, DWORD* isFolder) {
  for (const char* p = path; *p; p++)
    if (*p == '*' || *p == '?') return TRUE;  // no file name holds them
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(path, &found);
  if (search == INVALID_HANDLE_VALUE) return TRUE;
  FindClose(search);
  if (isFolder && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    *isFolder = FILE_ATTRIBUTE_DIRECTORY;
  return FALSE;
}

BOOL CreateFolder(const char* path) { return CreateDirectoryA(path, nullptr); }

// Msg(32) for a folder that could not be created. A folder entry's path can
// reach 461 characters, more than the message buffer holds with the text:
// then its start is shown as "..." and the end, which names the folder, kept.
static void ReportFolderFailure(const char* folder) {
  const char* format = Msg(32);
  size_t room = MESSAGE_SIZE - 1 - (strlen(format) - 2);  // the "%s" is replaced
  size_t length = strlen(folder);
  char shown[WORK_PATH_SIZE];
  if (length > room) {
    CopyText(shown, "...");
    CopyText(shown + 3, folder + length - (room - 3));
  } else {
    CopyText(shown, folder);
  }
  wsprintfA(state.messageText, format, shown);
  ShowFatal(state.messageText);
}

static bool IsBareDrive(const char* path) { return path[0] && path[1] == ':' && !path[2]; }

// True when the first length bytes of path name knownFolder or a folder above
// it. A byte-wise comparison: a spelling that differs only in case is probed.
static bool IsKnownFolder(const char* path, size_t length) {
  const char* known = state.knownFolder;
  return strlen(known) >= length && memcmp(known, path, length) == 0 &&
         (known[length] == 0 || known[length] == '\\');
}

BOOL CreateParentFolders() {
  char work[WORK_PATH_SIZE];
  size_t length = strlen(state.targetPath);
  if (length && IsPathSeparator(state.targetPath[length - 1])) {
    // A folder entry: its name, as made safe, under the Unzip To folder.
    CopyText(work, state.unzipFolder);
    AppendBackslash(work);
    AppendText(work, state.targetPath);
  } else {
    CopyText(work, state.targetPath);  // already the full path
  }

  if (work[0] && work[1] == ':' && !IsValidDrive(work)) {
    work[1] = 0;
    wsprintfA(state.messageText, Msg(45), work);
    ShowFatal(state.messageText);
  }

  // Server and share of a UNC path are never probed or created.
  char* start = work;
  if (IsPathSeparator(start[0]) && IsPathSeparator(start[1])) {
    start += 2;
    while (*start && !IsPathSeparator(*start)) start++;
    if (*start) {
      start++;
      while (*start && !IsPathSeparator(*start)) start++;
    }
  }
  if (IsPathSeparator(*start)) start++;

  char* last = FileNamePart(work);  // names the file; never created
  for (char* p = start; p < last; p++) {
    if (!IsPathSeparator(*p)) continue;
    *p = 0;
    if (!IsBareDrive(work) && !IsKnownFolder(work, (size_t)(p - work)) &&
        ProbePath(work, nullptr) && !CreateFolder(work))
      ReportFolderFailure(work);
    *p = '\\';
  }
  // Every folder on the path exists now (or something of its name does).
  if (last > start) {
    last[-1] = 0;
    CopyText(state.knownFolder, work);
  }
  return TRUE;
}

// ---- Overwrite ----------------------------------------------------------------------

BOOL ConfirmOverwrite() {
  if (state.overwriteAll) return TRUE;
  if (ProbePath(state.targetPath, nullptr)) return TRUE;
  if (state.meterShown) SendMeterProgress();
  CopyText(state.displayName, state.targetPath);
  char text[OVERWRITE_TEXT_SIZE];
  wsprintfA(text, Msg(16), state.displayName);
  switch (MessageBoxA(state.mainWindow, text, kBoxTitle, MB_YESNOCANCEL)) {
    case IDYES: return TRUE;
    case IDNO: return FALSE;
    default: AbortExtraction(ABORT_CANCELLED);  // Cancel, or the box closed
  }
}

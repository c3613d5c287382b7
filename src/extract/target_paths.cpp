// Target paths, folders and the overwrite question.
//
// Entry names come from the archive, that is from whoever made it, so they
// are outside input: MakeEntryNameSafe applies the rule of entry_names.cpp
// before any part of a name is joined under the Unzip To folder. With names
// made safe, every path built here lies below the Unzip To folder.
// ProbePath treats '*' and '?' as plain characters that no file name holds,
// so the folder probe can never match another file by pattern.
#include "extract/target_paths.h"
#include "extract/entry_names.h"
#include "extract/path_parts.h"
#include "extract/run_view.h"
#include "extract/text.h"
#include "resources/language_ids.h"
#include "services/fatal.h"
#include "services/messages.h"
#include "services/process_code_page.h"
#include "services/shown_names.h"
#include "state/extract_state.h"

enum { OVERWRITE_TEXT_SIZE = 320 };

// ---- Names from the archive -------------------------------------------------

void MakeEntryNameSafe(char* name, size_t recordedLength) {
  char* original = state.workPath;
  CopyText(original, name);
  if (CleanEntryName(original, recordedLength, name) != ENTRY_NAME_SAFE) {
    ShortenMiddle(state.displayName, DISPLAY_SIZE, original);
    FormatText(state.messageText, MESSAGE_SIZE, Text(TEXT_UNSAFE_NAME), state.displayName);
    ShowFatal(state.messageText);
  }
}

// ---- Target path ------------------------------------------------------------------

BOOL BuildTargetPath() {
  char* work = state.workPath;
  CopyText(work, state.unzipFolder);
  AppendBackslash(work);
  const char* name = state.targetPath;
  if (IsPathSeparator(name[0])) name++;
  // The folder and the name each fit, the two together may not: such a path
  // is refused, never cut. Both a path's bytes and its UTF-16 units count.
  size_t folderLength = strlen(work), nameLength = strlen(name);
  bool utf8 = IsUtf8Process();
  if (folderLength + nameLength >= TARGET_SIZE ||
      TextUnits(work, folderLength, utf8) + TextUnits(name, nameLength, utf8) > NAME_PATH_UNITS) {
    ShortenMiddle(state.displayName, DISPLAY_SIZE, state.targetPath);
    FormatText(state.messageText, MESSAGE_SIZE, Text(TEXT_PATH_TOO_LONG), state.displayName);
    ShowFatalAs(EXIT_WRITE, state.messageText);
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

// The attributes alone: a search of the folder would cost a handle and, under
// Wine, several trips to its server for every file extracted.
BOOL ProbePath(const char* path, DWORD* isFolder) {
  for (const char* p = path; *p; p++)
    if (*p == '*' || *p == '?') return TRUE;  // no file name holds them
  DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return TRUE;
  if (isFolder && (attributes & FILE_ATTRIBUTE_DIRECTORY)) *isFolder = FILE_ATTRIBUTE_DIRECTORY;
  return FALSE;
}

BOOL CreateFolder(const char* path) { return CreateDirectoryA(path, nullptr); }

// Msg(MSG_CANNOT_CREATE_FOLDER) for a folder that could not be created. A
// folder's path can be far longer than the message buffer holds with the
// text: then it is shortened in the middle, so that its start and the end,
// which names the folder, show.
static void ReportFolderFailure(const char* folder) {
  const char* format = Msg(MSG_CANNOT_CREATE_FOLDER);
  size_t room = MESSAGE_SIZE - 1 - (strlen(format) - 2);  // the "%s" is replaced
  char shown[MESSAGE_SIZE];
  ShortenMiddle(shown, room + 1, folder);
  wsprintfA(state.messageText, format, shown);
  ShowFatalAs(EXIT_WRITE, state.messageText);
}

static bool IsBareDrive(const char* path) { return path[0] && path[1] == ':' && !path[2]; }

// True when the first length bytes of path name knownFolder or a folder above
// it. A byte-wise comparison: a spelling that differs only in case is probed.
static bool IsKnownFolder(const char* path, size_t length) {
  const char* known = state.knownFolder;
  return strlen(known) >= length && memcmp(known, path, length) == 0 && (known[length] == 0 || known[length] == '\\');
}

BOOL CreateParentFolders() {
  char* work = state.workPath;
  size_t length = strlen(state.targetPath);
  if (length && IsPathSeparator(state.targetPath[length - 1])) {
    // A folder entry: its name, as made safe, under the Unzip To folder.
    CopyText(work, state.unzipFolder);
    AppendBackslash(work);
    AppendText(work, state.targetPath);
  } else {
    CopyText(work, state.targetPath);  // already the full path
  }

  // The drive is asked about once a run: once a folder on it is known, it
  // exists (asking costs, under Wine, a trip to its mount manager).
  if (work[0] && work[1] == ':' && !(state.knownFolder[0] == work[0] && state.knownFolder[1] == ':') &&
      !IsValidDrive(work)) {
    work[1] = 0;
    FormatText(state.messageText, MESSAGE_SIZE, Msg(MSG_INVALID_DRIVE), work);
    ShowFatalAs(EXIT_WRITE, state.messageText);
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
    if (!IsBareDrive(work) && !IsKnownFolder(work, (size_t)(p - work)) && ProbePath(work, nullptr) &&
        !CreateFolder(work))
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
  if (state.meterShown) ShowMeterNow();
  ShortenMiddle(state.displayName, DISPLAY_SIZE, state.targetPath);
  char text[OVERWRITE_TEXT_SIZE];
  FormatText(text, sizeof text, Msg(MSG_OVERWRITE), state.displayName);
  // A silent run has no one to ask: the file is kept and counted.
  int answer = ShowBox(state.mainWindow, text, kBoxTitle, MB_YESNOCANCEL);
  if (state.silent) answer = IDNO;
  switch (answer) {
    case IDYES:
      return TRUE;
    case IDNO:
      state.filesSkipped++;
      return FALSE;
    default:
      AbortExtraction(ABORT_CANCELLED);  // Cancel, or the box closed
  }
}

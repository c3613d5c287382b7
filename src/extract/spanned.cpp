// Disk-spanned archives.
//
// The disk in the drive is known only by its volume label; the user is asked
// for a disk until its label names the wanted one, or until the user says
// (Ignore) that the disk in the drive is the one. Every disk change happens
// inside a read or a skip of the archive that ran out at the end of a
// volume, so no other archive access is ever in progress.
#include "extract/spanned.h"

#include <string.h>

#include "extract/input_stream.h"
#include "extract/run_view.h"
#include "services/fatal.h"
#include "services/messages.h"
#include "state/extract_state.h"

static const char kLabelPrefix[] = "PKBACK#";
enum {
  LABEL_PREFIX_LENGTH = 7,
  LABEL_SIZE = 32,  // the longest label (31 characters) and its NUL
};

static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

uint16_t ReadDiskNumber(const char* drive) {
  // The volume query wants the root folder: "A:\".
  char root[8] = {drive[0], drive[1], '\\', 0};
  char label[LABEL_SIZE];
  memset(label, 0, sizeof label);
  if (!GetVolumeInformationA(root, label, LABEL_SIZE, nullptr, nullptr, nullptr, nullptr, 0)) return NO_DISK_NUMBER;
  if (memcmp(label, kLabelPrefix, LABEL_PREFIX_LENGTH) != 0) return NO_DISK_NUMBER;
  const char* p = label;
  while (*p && *p != ' ' && *p != '.') p++;
  if (!*p) return NO_DISK_NUMBER;  // no separator
  while (*p && !IsDigit(*p)) p++;
  // A label without a number names no disk: disk 0 is never asked for, so
  // reading it as 0 would only ever give "insert disk" without an Ignore.
  if (!*p) return NO_DISK_NUMBER;
  uint32_t number = 0;
  for (; IsDigit(*p); p++) {
    number = number * 10 + (uint32_t)(*p - '0');
    // Beyond 16 bits a number must not wrap round onto a real disk.
    if (number >= NO_DISK_NUMBER) return NO_DISK_NUMBER;
  }
  return (uint16_t)number;
}

void VolumeFileName(const char* exePath, BOOL useExe, char* out) {
  size_t length = strlen(exePath);
  if (length > EXE_PATH_SIZE - 1) length = EXE_PATH_SIZE - 1;
  memcpy(out, exePath, length);
  out[length] = 0;
  // Only a '.' in the last component starts the extension: one in a folder
  // name ("A:\SETUP.1\SETUP") is part of the path.
  size_t dot = length;
  for (size_t i = length; i-- > 0;) {
    if (out[i] == '\\' || out[i] == '/' || out[i] == ':') break;
    if (out[i] == '.') {
      dot = i;
      break;
    }
  }
  memcpy(out + dot, useExe ? ".EXE" : ".ZIP", 5);
}

// Asks for the disk while the drive holds no disk with a valid label; Ignore
// takes the disk in the drive (label or not) to be the wanted one.
static uint16_t AskWhileUnlabelled(const char* drive, uint16_t disk) {
  uint16_t number = ReadDiskNumber(drive);
  while (number == NO_DISK_NUMBER) {
    FormatText(state.messageText, MESSAGE_SIZE, Msg(MSG_WRONG_DISK), (int)disk);
    ShowRunStateNow();
    switch (ShowBox(state.mainWindow, state.messageText, kBoxTitle, MB_ABORTRETRYIGNORE | MB_ICONQUESTION)) {
      case IDRETRY:
        number = ReadDiskNumber(drive);
        break;
      case IDIGNORE:
        return disk;
      default:  // Abort, or the box could not be shown
        AbortExtraction(ABORT_FAILED);
    }
  }
  return number;
}

void PromptForDisk(uint16_t disk, BOOL useExe) {
  if (state.archiveFile) {
    _lclose(state.archiveFile);
    state.archiveFile = 0;
  }
  const char drive[3] = {state.exePath[0], ':', 0};
  for (;;) {
    uint16_t number = AskWhileUnlabelled(drive, disk);
    state.currentDisk = number;
    if (number == disk) break;
    // Another disk of the set is in the drive.
    FormatText(state.messageText, MESSAGE_SIZE, Msg(MSG_INSERT_DISK), (int)disk, drive);
    if (!ConfirmOkCancel(state.messageText)) AbortExtraction(ABORT_FAILED);
  }
  VolumeFileName(state.exePath, useExe, state.volumePath);
  HFILE file = _lopen(state.volumePath, OF_READ | OF_SHARE_DENY_WRITE);
  if (file == HFILE_ERROR) ShowHeaderCorrupt();
  state.archiveFile = file;
}

static void NextDisk() { PromptForDisk((uint16_t)(state.currentDisk + 1), state.volumesAreExe); }

UINT ReadArchive(void* buffer, UINT count) {
  if (!state.spanned) return ReadBuffered(buffer, count);
  UINT got = _lread(state.archiveFile, buffer, count);
  if (got == count || got == (UINT)HFILE_ERROR) return got;
  // The volume ended inside the record: its bytes run on at the start of
  // the next volume.
  NextDisk();
  UINT rest = _lread(state.archiveFile, (BYTE*)buffer + got, count - got);
  return rest == (UINT)HFILE_ERROR ? rest : got + rest;
}

void SkipArchiveBytes(uint64_t bytes) {
  if (!bytes) return;
  if (!state.spanned) {
    SkipBuffered(bytes);
    return;
  }
  // A skip that runs past the end of the volume goes on with the next disk,
  // where the skipped data (a declined file's, say) continues.
  while ((bytes = SkipWithinVolume(bytes)) != 0) NextDisk();
}

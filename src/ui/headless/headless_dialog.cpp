// The headless main dialog and password dialog.
#include "ui/headless/headless_dialog.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "extract/default_folder.h"
#include "extract/output_stage.h"
#include "extract/run_extraction.h"
#include "services/fatal.h"
#include "services/messages.h"
#include "services/password.h"
#include "startup/sfx_config.h"
#include "state/extract_state.h"
#include "ui/dialog_rules.h"
#include "ui/ui.h"

namespace {

enum {
  PASSWORD_LIMIT = 254,  // the field keeps at most this many bytes
  FOLDER_LIMIT = 260,
};

std::string& TypedPassword() {
  static std::string typed;
  return typed;
}
bool passwordGiven = false;

}  // namespace

HWND HeadlessDialogWindow() { return (HWND)(uintptr_t)0x5F0; }

void HeadlessSetPassword(const char* password) {
  passwordGiven = password != nullptr;
  TypedPassword() = password ? password : "";
}

BOOL AskPassword(HWND) {
  if (!state.entryEncrypted) return TRUE;
  if (!passwordGiven || TypedPassword().empty()) return FALSE;  // Cancel
  std::string text = TypedPassword().substr(0, PASSWORD_LIMIT);
  // Without a block the dialog would stay open; the user cancels.
  return StorePassword(text.c_str(), text.size()) ? TRUE : FALSE;
}

HeadlessUnzipResult HeadlessUnzip(const HeadlessUnzipOptions& options) {
  HeadlessUnzipResult result;
  HWND dialog = HeadlessDialogWindow();

  // Initialisation: the proposed folder and the check box.
  if (!state.unzipFolder[0])
    DefaultUnzipFolder(state.unzipFolder);
  else if (strcasecmp(state.unzipFolder, ".") == 0)
    CurrentFolder(state.unzipFolder, FOLDER_SIZE);
  std::string field = options.folder ? options.folder : state.unzipFolder;
  field = field.substr(0, FOLDER_LIMIT);
  bool checked = state.overwriteAll || options.overwrite;
  state.mainWindow = dialog;

  // Unzip.
  state.overwriteAll = checked;
  memcpy(state.unzipFolder, field.c_str(), field.size() + 1);
  if (!state.unzipFolder[0]) {
    MessageBoxA(dialog, Msg(MSG_NO_FOLDER), kBoxTitle, MB_ICONERROR | MB_OK);
    return result;
  }
  if (HasSlashInDbcsChar(state.unzipFolder)) {
    MessageBoxA(dialog, kUnsupportedFolderText, kBoxTitle, MB_ICONERROR | MB_OK);
    return result;
  }
  SetDlgItemTextA(dialog, STATUS_ID, "");
  if (!AskPassword(dialog)) return result;

  SendDlgItemMessageA(dialog, METER_ID, METER_SETPOS, 0, 0);
  SendDlgItemMessageA(dialog, METER_ID, METER_SETRANGE, 100, 0);
  state.meterTimer = 0;
  // The meter shows from the start only when the delay timer would not run
  // (a large archive, or a spanned set). Natively no timer ticks, so a small
  // archive keeps the status line for the whole run.
  state.meterShown = !MeterWaitsForTimer(sfxConfig.endRecordOffset, sfxConfig.flags);
  state.bytesDone = 0;
  state.bytesAtLastMeter = 0;
  state.filesExtracted = 0;

  result.runResult = RunExtraction();

  SendDlgItemMessageA(dialog, METER_ID, METER_SETPOS, 100, 0);
  char text[MESSAGE_SIZE];
  if (result.runResult != 0) {
    snprintf(text, sizeof text, "%s", Msg(MSG_ABORTED));
  } else {
    wsprintfA(text, Msg(MSG_UNZIPPED), state.filesExtracted);
  }
  SetDlgItemTextA(dialog, STATUS_ID, text);
  result.status = text;
  if (result.runResult == 0 && !state.autoMode) MessageBoxA(dialog, text, kBoxTitle, MB_OK);
  return result;
}

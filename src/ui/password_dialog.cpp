// The password dialog: one masked field, shown by the Unzip command before a
// run when the archive holds encrypted entries. OK keeps the typed text in
// state.password for the rest of the process; Cancel stops the command.
//
// Its template is kept deflated in the stub and expanded anew each time the
// dialog is needed. The password is never written anywhere but its block.
#include <string.h>

#include "resources/language_ids.h"
#include "resources/resource_block.h"
#include "services/fatal.h"
#include "services/messages.h"
#include "services/password.h"
#include "state/extract_state.h"
#include "ui/dialog_support.h"
#include "ui/ui.h"

enum {
  ID_OK = 1,
  ID_CANCEL = 2,
  ID_PASSWORD = 402,
  PASSWORD_FIELD_SIZE = 255,  // at most 254 bytes and the NUL
};

// OK: a non-empty field replaces the password and ends the dialog; an empty
// one, or a block that cannot be had, leaves the dialog open.
static void TakePassword(HWND dialog) {
  char typed[PASSWORD_FIELD_SIZE];
  int length = GetDlgItemTextA(dialog, ID_PASSWORD, typed, PASSWORD_FIELD_SIZE);
  if (length <= 0) return;
  bool kept = StorePassword(typed, (size_t)length);
  // The stack copy is not left behind for later frames to find.
  SecureWipe(typed, sizeof typed);
  if (kept) EndDialog(dialog, 1);
}

static INT_PTR CALLBACK PasswordDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_SETFONT:
      ApplyDbcsFont(GetDlgItem(dialog, ID_PASSWORD));
      return 0;
    case WM_INITDIALOG:
      ApplyDbcsFont(dialog);
      TranslateDialog(dialog, kPasswordDialogTexts, PASSWORD_DIALOG_TEXT_COUNT);
      CentreOnScreen(dialog);
      return TRUE;  // the focus goes to the field
    case WM_COMMAND:
      if (wParam == ID_OK)
        TakePassword(dialog);
      else if (wParam == ID_CANCEL)
        EndDialog(dialog, 0);
      return 0;
  }
  return 0;
}

BOOL AskPassword(HWND owner) {
  if (!state.entryEncrypted) return TRUE;
  // The dialog runs from a movable global copy of the template, which the
  // message table holds (at no 4-byte boundary of its own).
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, PASSWORD_TEMPLATE_ALLOC);
  void* copy = block ? GlobalLock(block) : nullptr;
  if (!copy) ShowFatalAs(EXIT_NO_MEMORY, Text(TEXT_NO_MEMORY_FOR_RESOURCES));
  memcpy(copy, Msg(MSG_PASSWORD_TEMPLATE), PASSWORD_TEMPLATE_SIZE);
  MirrorTemplate(copy);
  // A dialog that cannot be created (-1) does not go on: only OK does.
  BOOL result = DialogBoxIndirectParamA(state.appInstance, (LPCDLGTEMPLATEA)copy, owner, PasswordDialog, 0) == 1;
  GlobalUnlock(block);
  GlobalFree(block);
  state.stagePos = nullptr;
  return result;
}

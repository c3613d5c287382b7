// The main dialog. Interim form: names the file in the caption and the
// prompt, shows the proposed folder, and ends on Close. Unzip, Browse, Help,
// About, Run and the meter delay come later.
#include "extract/path_parts.h"
#include "startup/fatal.h"
#include "startup/messages.h"
#include "state/extract_state.h"
#include "ui/ui.h"

enum {
  ID_CLOSE = 2,
  ID_PROMPT = 101,
  ID_FOLDER = 106,
  MSG_PROMPT = 22,
  MSG_LONG_NAME = 51,
  PROMPT_NAME_LIMIT = 24,  // longer names are not spelt out in the prompt
  FOLDER_LIMIT = 260,
};

static void InitMainDialog(HWND dialog) {
  const char* name = FileNamePart(state.exePath);
  char text[MESSAGE_SIZE];
  wsprintfA(text, Msg(MSG_PROMPT), lstrlenA(name) > PROMPT_NAME_LIMIT ? Msg(MSG_LONG_NAME) : name);
  SetDlgItemTextA(dialog, ID_PROMPT, text);
  // exePath holds at most 260 characters: the caption fits the buffer.
  wsprintfA(text, "%s - %s", kBoxTitle, name);
  SetWindowTextA(dialog, text);
  SendDlgItemMessageA(dialog, ID_FOLDER, EM_LIMITTEXT, FOLDER_LIMIT, 0);
  SetDlgItemTextA(dialog, ID_FOLDER, state.unzipFolder);
  state.mainWindow = dialog;
}

INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      InitMainDialog(dialog);
      return TRUE;
    case WM_COMMAND:
      if (wParam == ID_CLOSE) EndDialog(dialog, 1);
      return 0;
  }
  return 0;
}

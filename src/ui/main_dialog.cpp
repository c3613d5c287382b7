// The main dialog: names the file, proposes the Unzip To folder, and runs the
// whole extraction inside its Unzip command.
//
// Everything happens on the one GUI thread. While a run is in progress the
// Unzip handler stays on the stack (RunExtraction returns when the run has
// completed or has been unwound), and this procedure is entered again only
// for what the run's message pump dispatches (the delay timer, paints) and
// for what the modal loops of the run's message boxes deliver.
#include <string.h>

#include "extract/default_folder.h"
#include "extract/path_parts.h"
#include "extract/run_extraction.h"
#include "extract/text.h"
#include "format/sfx_config.h"
#include "resources/language_ids.h"
#include "services/fatal.h"
#include "services/messages.h"
#include "services/process_code_page.h"
#include "services/shown_names.h"
#include "state/extract_state.h"
#include "ui/dialog_rules.h"
#include "ui/dialog_support.h"
#include "ui/run_view.h"
#include "ui/ui.h"

enum {
  ID_UNZIP = 1,
  ID_CLOSE = 2,
  ID_PROMPT = 101,
  ID_OVERWRITE = 102,
  ID_FOLDER_LABEL = 105,
  ID_FOLDER = 106,
  ID_BROWSE = 115,
  ID_HELP = 104,
  ID_ABOUT = 112,
  ID_RUN_COMPANION = 113,
  FOLDER_LIMIT = PATH_UNITS_LIMIT,  // characters: the longest path Windows takes
  BROWSE_TITLE_UNITS = 128,
  METER_TIMER_ID = 69,
  METER_TIMER_PERIOD = 500,  // ms
};

// ---- Initialisation --------------------------------------------------------------

// Sets a control's width, its left edge moved by shift (its right edge stays
// where shift is the growth).
static void Resize(HWND dialog, HWND control, int shift, int width) {
  RECT box = ControlRect(dialog, control);
  SetWindowPos(control, nullptr, box.left + shift, box.top, width, box.bottom - box.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

static int Width(const RECT& box) { return box.right - box.left; }

// A translation is often longer than the English the template was laid out
// for. What it made too narrow grows, measured in pixels of the dialog's
// own font, so at every dpi: the column of buttons (and the dialog with
// it), Browse (into the field beside it), and the label and the check box
// up to the column. A button's height is the room around a text. Returns
// true when the dialog grew.
static bool FitMainDialog(HWND dialog) {
  static const int kColumn[] = {ID_UNZIP, ID_RUN_COMPANION, ID_CLOSE, ID_ABOUT, ID_HELP};
  if (!state.language) return false;
  RECT column = ControlRect(dialog, GetDlgItem(dialog, ID_UNZIP));
  int room = column.bottom - column.top;
  int need = 0;
  for (int id : kColumn) {
    int width = TextWidth(GetDlgItem(dialog, id)) + room;
    if (width > need) need = width;
  }
  int grow = need - Width(column);
  if (grow > 0) {
    for (int id : kColumn) Resize(dialog, GetDlgItem(dialog, id), 0, need);
    // The status line and the meter span the dialog: they grow with it.
    static const int kSpanning[] = {STATUS_ID, METER_ID};
    for (int id : kSpanning) {
      HWND control = GetDlgItem(dialog, id);
      Resize(dialog, control, 0, Width(ControlRect(dialog, control)) + grow);
    }
    RECT box;
    GetWindowRect(dialog, &box);
    SetWindowPos(dialog, nullptr, 0, 0, Width(box) + grow, box.bottom - box.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  HWND browse = GetDlgItem(dialog, ID_BROWSE);
  if (browse) {
    RECT box = ControlRect(dialog, browse);
    int more = TextWidth(browse) + room - Width(box);
    HWND field = GetDlgItem(dialog, ID_FOLDER);
    if (more > 0) {
      Resize(dialog, field, 0, Width(ControlRect(dialog, field)) - more);
      Resize(dialog, browse, -more, Width(box) + more);
    }
  }
  static const int kTexts[] = {ID_FOLDER_LABEL, ID_OVERWRITE};
  for (int id : kTexts) {
    HWND control = GetDlgItem(dialog, id);
    RECT box = ControlRect(dialog, control);
    // The check box's own square takes about a button's height.
    int width = TextWidth(control) + (id == ID_OVERWRITE ? room : room / 4);
    int limit = column.left - room / 4 - box.left;
    if (width > limit) width = limit;
    if (width > Width(box)) Resize(dialog, control, 0, width);
  }
  return grow > 0;
}

static void InitMainDialog(HWND dialog) {
  ApplyDbcsFont(dialog);
  TranslateDialog(dialog, kMainDialogTexts, MAIN_DIALOG_TEXT_COUNT);
  CentreOnScreen(dialog);
  // Browse is offered only by a shell that has the folder browser.
  if (!state.newShell || !state.shBrowseForFolder || !state.shGetMalloc || !state.shGetPathFromIdList)
    DestroyWindow(GetDlgItem(dialog, ID_BROWSE));
  CheckDlgButton(dialog, ID_OVERWRITE, state.overwriteAll ? BST_CHECKED : BST_UNCHECKED);
  ShowWindow(GetDlgItem(dialog, METER_ID), SW_HIDE);
  state.extracting = FALSE;

  const char* name = FileNamePart(state.exePath);
  char shownName[DISPLAY_SIZE];  // the title's: a long name shortened in the middle
  ShortenMiddle(shownName, DISPLAY_SIZE, name);
  char text[MESSAGE_SIZE];
  FormatText(text, sizeof text, Msg(MSG_PROMPT), PromptNamesFile(name) ? name : Msg(MSG_THIS_FILE));
  SetDlgItemTextA(dialog, ID_PROMPT, text);
  // The name is at most 263 bytes: the caption fits the buffer.
  const char* caption = text;
  if (sfxConfig.flags & SFX_TITLE_FROM_CAPTION)
    caption = state.captionText[0] ? state.captionText : Msg(MSG_SETUP);
  else
    wsprintfA(text, "%s - %s", kBoxTitle, shownName);
  SetWindowTextA(dialog, caption);

  SendDlgItemMessageA(dialog, ID_FOLDER, EM_LIMITTEXT, FOLDER_LIMIT, 0);
  PrepareUnzipFolder();
  SetDlgItemTextA(dialog, ID_FOLDER, state.unzipFolder);
  if (sfxConfig.flags & SFX_TEMP) {
    // The folder is the program's own private one: nothing to choose.
    ShowWindow(GetDlgItem(dialog, ID_FOLDER_LABEL), SW_HIDE);
    ShowWindow(GetDlgItem(dialog, ID_FOLDER), SW_HIDE);
    ShowWindow(GetDlgItem(dialog, ID_BROWSE), SW_HIDE);
    SetDlgItemTextA(dialog, ID_UNZIP, Text(TEXT_INSTALL));
    SetDlgItemTextA(dialog, ID_CLOSE, Text(TEXT_CANCEL));
  }
  if (FitMainDialog(dialog)) CentreOnScreen(dialog);
  state.mainWindow = dialog;
  SetDlgItemTextA(dialog, STATUS_ID, "");
  if (state.autoMode) PostMessageA(dialog, WM_COMMAND, ID_UNZIP, 0);
  SetForegroundWindow(dialog);
  SetActiveWindow(dialog);
}

// ---- Unzip -----------------------------------------------------------------------

// Takes the check box and the folder field; false, after an error box, when
// the folder cannot be used.
static bool TakeUnzipSettings(HWND dialog) {
  state.overwriteAll = IsDlgButtonChecked(dialog, ID_OVERWRITE) == BST_CHECKED;
  GetDlgItemTextA(dialog, ID_FOLDER, state.unzipFolder, FOLDER_SIZE);
  const char* refusal = UnzipFolderRefusal();
  if (refusal) MessageBoxA(dialog, refusal, kBoxTitle, MB_ICONERROR | MB_OK | LanguageBoxStyle());
  return refusal == nullptr;
}

// Swaps the status line for the meter.
static void ShowMeter(HWND dialog) {
  ShowWindow(GetDlgItem(dialog, STATUS_ID), SW_HIDE);
  ShowWindow(GetDlgItem(dialog, METER_ID), SW_SHOW);
  state.meterShown = TRUE;
}

// Resets the meter and either starts the delay timer or shows the meter at
// once (a large archive, a spanned set, or a timer that did not start).
static void PrepareMeter(HWND dialog) {
  state.meterShown = FALSE;
  HWND meter = GetDlgItem(dialog, METER_ID);
  if (!meter) return;
  SendMessageA(meter, METER_SETPOS, 0, 0);
  SendMessageA(meter, METER_SETRANGE, 100, 0);
  state.meterTimer = 0;
  if (MeterWaitsForTimer(sfxConfig.endRecordOffset, sfxConfig.flags))
    state.meterTimer = SetTimer(dialog, METER_TIMER_ID, METER_TIMER_PERIOD, nullptr);
  if (!state.meterTimer) ShowMeter(dialog);
}

static void StopMeterTimer(HWND dialog) {
  if (state.meterTimer) KillTimer(dialog, METER_TIMER_ID);
  state.meterTimer = 0;
}

static void RedrawNow(HWND dialog) {
  InvalidateRect(dialog, nullptr, FALSE);
  UpdateWindow(dialog);
}

// The run's end: the meter full, then hidden again behind the status line,
// and the report.
static void ReportRun(HWND dialog, int result) {
  HWND meter = GetDlgItem(dialog, METER_ID);
  SendMessageA(meter, METER_SETPOS, 100, 0);
  RedrawNow(dialog);
  if (meter && state.meterShown) {
    ShowWindow(meter, SW_HIDE);
    ShowWindow(GetDlgItem(dialog, STATUS_ID), SW_SHOW);
    RedrawNow(dialog);
  }
  SetDlgItemTextA(dialog, STATUS_ID, "");
  if (result != 0) {
    SetDlgItemTextA(dialog, STATUS_ID, Msg(MSG_ABORTED));
    EndDialog(dialog, 1);
    return;
  }
  char text[MESSAGE_SIZE];
  int length = FormatText(text, sizeof text, Msg(MSG_UNZIPPED), state.filesExtracted);
  SetDlgItemTextA(dialog, STATUS_ID, text);  // one line; the box says more
  if (state.namesRenamed) FormatText(text + length, sizeof text - length, Text(TEXT_RENAMED), state.namesRenamed);
  // A file that runs a program goes on to it at once: its own window
  // reports what it does.
  if (state.autoMode || state.runCommand[0])
    PostMessageA(dialog, WM_COMMAND, ID_CLOSE, 0);
  else
    MessageBoxA(state.mainWindow, text, kBoxTitle, MB_OK | LanguageBoxStyle());
}

static void Unzip(HWND dialog) {
  // Close is the default button from the first Unzip on.
  SendMessageA(dialog, DM_SETDEFID, ID_CLOSE, 0);
  SendDlgItemMessageA(dialog, ID_UNZIP, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  SendDlgItemMessageA(dialog, ID_CLOSE, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  HWND unzipButton = GetDlgItem(dialog, ID_UNZIP);
  EnableWindow(unzipButton, FALSE);
  if (TakeUnzipSettings(dialog)) {
    SetDlgItemTextA(dialog, STATUS_ID, "");
    if (AskPassword(dialog)) {
      PrepareMeter(dialog);
      state.bytesDone = 0;
      state.bytesAtLastMeter = 0;
      state.filesExtracted = 0;
      state.namesRenamed = 0;
      int result = RunExtraction();
      StopMeterTimer(dialog);
      ReportRun(dialog, result);
    }
  }
  EnableWindow(unzipButton, TRUE);
}

// ---- Browse ----------------------------------------------------------------------

// The shell's functions, found at start-up by name.
typedef HRESULT(WINAPI* GetMallocCall)(IMalloc** allocator);
typedef LPITEMIDLIST(WINAPI* BrowseForFolderCall)(BROWSEINFOW* info);
typedef BOOL(WINAPI* PathFromIdListCall)(LPCITEMIDLIST list, WCHAR* path, DWORD units, int flags);

// GetProcAddress hands out one generic type; this names the real one.
template <typename Call>
static Call ShellCall(FARPROC found) {
  return (Call)(void (*)())found;
}

// Opens the shell's folder browser at the desktop and puts the chosen folder
// in the field. Cancel, or a choice that is no file-system folder, leaves the
// field as it was.
static void Browse(HWND dialog) {
  IMalloc* allocator;
  if (ShellCall<GetMallocCall>(state.shGetMalloc)(&allocator) != 0) return;
  WCHAR displayName[MAX_PATH];  // filled by the browser, not used
  WCHAR title[BROWSE_TITLE_UNITS];
  if (!MultiByteToWideChar(CP_ACP, 0, Msg(MSG_UNZIP_TO_LABEL), -1, title, BROWSE_TITLE_UNITS)) title[0] = 0;
  BROWSEINFOW info;
  memset(&info, 0, sizeof info);
  info.hwndOwner = dialog;
  info.pszDisplayName = displayName;
  info.lpszTitle = title;
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS;
  LPITEMIDLIST chosen = ShellCall<BrowseForFolderCall>(state.shBrowseForFolder)(&info);
  if (chosen) {
    // The folder in UTF-16, then in the process code page: taken only when
    // every character of it came through (a legacy code page may lack some),
    // never a look-alike or a cut one.
    WCHAR* path = (WCHAR*)LocalAlloc(LMEM_FIXED, (PATH_UNITS_LIMIT + 1) * sizeof(WCHAR));
    BOOL lacked = FALSE;
    if (path && ShellCall<PathFromIdListCall>(state.shGetPathFromIdList)(chosen, path, PATH_UNITS_LIMIT + 1, 0) &&
        WideCharToMultiByte(CP_ACP, IsUtf8Process() ? 0 : WC_NO_BEST_FIT_CHARS, path, -1, state.workPath,
                            WORK_PATH_SIZE, nullptr, IsUtf8Process() ? nullptr : &lacked) &&
        !lacked) {
      CopyText(state.unzipFolder, state.workPath);
      SetDlgItemTextA(dialog, ID_FOLDER, state.unzipFolder);
    }
    if (path) LocalFree(path);
    allocator->Free(chosen);
  }
  allocator->Release();
}

// ---- The meter delay -------------------------------------------------------------

// A tick is taken only while no message box or other owned window is up;
// the first one taken ends the timer and may bring up the meter.
static void MeterDelayTick(HWND dialog) {
  if (GetLastActivePopup(dialog) != dialog) return;
  StopMeterTimer(dialog);
  HWND meter = GetDlgItem(dialog, METER_ID);
  if (meter && TimerShowsMeter(state.extracting, state.bytesDone, ConfigTotalSize())) {
    ShowMeter(dialog);
    InvalidateRect(meter, nullptr, FALSE);
  }
}

// ---- The procedure ---------------------------------------------------------------

INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      InitMainDialog(dialog);
      return TRUE;
    case WM_SETFONT:
      // The dialog manager sends this before the controls exist; only the
      // font of initialisation step one reaches them.
      ApplyDbcsFont(GetDlgItem(dialog, ID_PROMPT));
      ApplyDbcsFont(GetDlgItem(dialog, STATUS_ID));
      return 0;
    case WM_COMMAND:
      // Only a click, Enter or Escape: the whole wParam is the id.
      if (wParam == ID_UNZIP)
        Unzip(dialog);
      else if (wParam == ID_CLOSE)
        EndDialog(dialog, 1);
      else if (wParam == ID_HELP)
        ShowHelp();
      else if (wParam == ID_ABOUT)
        ShowAbout();
      else if (wParam == ID_RUN_COMPANION && RunCompanion())
        EndDialog(dialog, 1);
      else if (wParam == ID_BROWSE && GetDlgItem(dialog, ID_BROWSE))
        Browse(dialog);  // only while the button is there: else the shell calls may be missing
      return 0;
    case WM_TIMER:
      if (wParam == METER_TIMER_ID) MeterDelayTick(dialog);
      return 0;
  }
  return 0;
}

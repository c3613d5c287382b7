// Fatal boxes and the abort unwind.
#include "services/fatal.h"

#include "services/messages.h"
#include "services/private_folder.h"
#include "services/shown_names.h"
#include "state/extract_state.h"

void DropPrivateFolder() {
  if (!state.privateFolder[0]) return;
  RemovePrivateFolder(state.privateFolder);
  state.privateFolder[0] = 0;
}

void AbortExtraction(int code) {
  state.abortCode = code;
  // No fatal box named the cause: the user stopped the work, or, in a silent
  // run, a question about a disk of a spanned set had no one to answer it.
  if (state.exitCode == EXIT_DONE) state.exitCode = state.silent ? EXIT_DAMAGED : EXIT_CANCELLED;
  if (state.runGuardActive) FIRE_GUARD(state.abortGuard);
  // The start-up guard does no clean-up, but a private folder is not left
  // behind: the program ends here, from a dialog or a box of start-up.
  DropPrivateFolder();
  EndAtStartupGuard(state.exitCode, state.abortGuard);
}

// The log of a silent run: each text on lines of its own, then a blank line.
static void LogText(const char* text) {
  if (!state.logFile) return;
  _lwrite(state.logFile, text, (UINT)lstrlenA(text));
  _lwrite(state.logFile, "\r\n\r\n", 4);
}

int ShowBox(HWND owner, const char* text, const char* title, UINT type) {
  if (!state.silent) return MessageBoxA(owner, text, title, type | LanguageBoxStyle());
  LogText(text);
  switch (type & 0xF) {
    case MB_OK:
      return IDOK;
    case MB_YESNO:
      return IDNO;
    case MB_ABORTRETRYIGNORE:
      return IDABORT;
    default:
      return IDCANCEL;
  }
}

static void (*runStatePainter)();

void SetRunStatePainter(void (*paint)()) { runStatePainter = paint; }

static void PaintRunState() {
  if (runStatePainter) runStatePainter();
}

void ShowFatalAs(int exitCode, const char* text) {
  state.exitCode = exitCode;
  PaintRunState();
  ShowBox(state.mainWindow, text, kBoxTitle, MB_ICONERROR | MB_OK);
  AbortExtraction(ABORT_FAILED);
}

void ShowFatal(const char* text) { ShowFatalAs(EXIT_DAMAGED, text); }

void ShowHeaderCorrupt() { ShowFatal(kHeaderCorruptText); }

void ReadError(int code) {
  // Msg(MSG_READ_ERROR) holds one %s; exePath is shown in at most 263 bytes
  // (shortened in the middle), and FormatText keeps the text and the code
  // within messageText.
  char shown[DISPLAY_SIZE];
  ShortenMiddle(shown, DISPLAY_SIZE, state.exePath);
  int length = FormatText(state.messageText, MESSAGE_SIZE, Msg(MSG_READ_ERROR), shown);
  FormatText(state.messageText + length, MESSAGE_SIZE - length, " <%d>", code);
  ShowFatal(state.messageText);
}

bool ConfirmOkCancel(const char* text) {
  PaintRunState();
  return ShowBox(state.mainWindow, text, kBoxTitle, MB_OKCANCEL) == IDOK;
}

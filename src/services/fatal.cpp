// Fatal boxes and the abort unwind.
#include "services/fatal.h"

#include "services/messages.h"
#include "state/extract_state.h"

const char kNoMemoryForResourcesText[] = "no memory for resources";
const char kUnsupportedFolderText[] =
    "The selected folder contains unsupported\ncharacters, please choose a "
    "different folder.";

void AbortExtraction(int code) {
  state.abortCode = code;
  if (state.runGuardActive) FIRE_GUARD(state.abortGuard);
  EndAtStartupGuard();
}

void ShowFatal(const char* text) {
  ShowRunStateNow();
  MessageBoxA(state.mainWindow, text, kBoxTitle, MB_ICONERROR | MB_OK);
  AbortExtraction(ABORT_FAILED);
}

void ShowHeaderCorrupt() { ShowFatal(kHeaderCorruptText); }

void ReadError(int code) {
  // Msg(MSG_READ_ERROR) holds one %s; exePath is at most 260 characters, so the text
  // and the code fit the 500 bytes of messageText.
  char* end = state.messageText + wsprintfA(state.messageText, Msg(MSG_READ_ERROR), state.exePath);
  wsprintfA(end, " <%d>", code);
  ShowFatal(state.messageText);
}

bool ConfirmOkCancel(const char* text) {
  ShowRunStateNow();
  return MessageBoxA(state.mainWindow, text, kBoxTitle, MB_OKCANCEL) == IDOK;
}

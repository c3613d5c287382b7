// The buttons of the main dialog that extract nothing: Run hands this file to
// the companion archive manager registered on the system, Help explains the
// dialog, About names the tool that made the self-extractor. Their boxes are
// plain (OK, no icon) and owned by the main dialog.
#include <string.h>

#include "extract/path_parts.h"
#include "resources/language_ids.h"
#include "services/fatal.h"
#include "services/messages.h"
#include "services/shown_names.h"
#include "state/extract_state.h"
#include "ui/dialog_rules.h"
#include "ui/ui.h"

static const char kCompanionKey[] = "sorvex\\shell\\open\\command";

static void PlainBox(const char* text) { MessageBoxA(state.mainWindow, text, kBoxTitle, MB_OK | LanguageBoxStyle()); }

BOOL RunCompanion() {
  // Shift held: the user asks for the notice, not the companion.
  if (!(GetKeyState(VK_SHIFT) & 0x8000)) {
    char* command = (char*)LocalAlloc(LPTR, COMPANION_COMMAND_SIZE);
    if (!command) return FALSE;
    LONG size = COMPANION_VALUE_LIMIT;
    // A key without a value reads as an empty one: no program is named
    // (the command would start with the quoted path of this very file), so
    // the companion counts as not registered.
    if (RegQueryValueA(HKEY_CLASSES_ROOT, kCompanionKey, command, &size) == ERROR_SUCCESS && command[0] != 0 &&
        command[0] != ' ') {
      command[COMPANION_VALUE_LIMIT - 1] = 0;
      BuildCompanionCommand(command, state.exePath, state.spanned && !state.volumesAreExe);
      // The registered program is started: running it is what Run is for.
      BOOL started = WinExec(command, SW_SHOWNORMAL) > 31;
      LocalFree(command);
      return started;
    }
    LocalFree(command);
  }
  PlainBox(Msg(MSG_NO_ARCHIVE_MANAGER));
  return FALSE;
}

void ShowHelp() {
  char text[HELP_TEXT_SIZE];
  char name[DISPLAY_SIZE];
  ShortenMiddle(name, DISPLAY_SIZE, FileNamePart(state.exePath));
  FormatText(text, sizeof text, Msg(MSG_HELP), name);
  PlainBox(text);
}

void ShowAbout() { PlainBox(Msg(MSG_ABOUT)); }

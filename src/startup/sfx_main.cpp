// SfxMain: the program's spine. Environment set-up, the guarded start-up
// sequence, the checks with their early exits, the options, the modal main
// dialog or the silent run, the clean-up. Returns the exit code (ExitCode,
// services/fatal.h).
#include <string.h>

#include "format/sfx_config.h"
#include "resources/language_ids.h"
#include "resources/resource_block.h"
#include "services/fatal.h"
#include "services/messages.h"
#include "services/process_code_page.h"
#include "startup/command_line.h"
#include "startup/delivery.h"
#include "startup/entry.h"
#include "startup/language.h"
#include "startup/self_checks.h"
#include "startup/startup.h"
#include "state/extract_state.h"
#include "ui/dialog_support.h"
#include "ui/ui.h"

enum {
  MODULE_NAME_SIZE = 512,
  DBCS_FONT_HEIGHT = 14,  // in pixels at 96 dots per inch
};

// A double-byte ANSI code page gets a font of its own for the dialogs. Where
// the process code page is UTF-8 it no longer says which language the user
// reads, so the system's legacy ANSI code page decides (932 Japanese, 936
// and 950 Chinese, 949 Korean, 874 Thai), as it did before; and so does the
// code page of the language the dialogs speak (startup/language.cpp).
static bool IsDbcsCodePage(UINT codePage) {
  return codePage == 874 || codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
}

// The font's character set: the legacy code page's has always been Shift
// JIS; a language's is its own, so that the system picks a face that holds
// its script.
static BYTE DbcsCharset(UINT languageCodePage) {
  switch (languageCodePage) {
    case 936:
      return 134;  // GB2312_CHARSET
    case 949:
      return 129;  // HANGUL_CHARSET
    case 950:
      return 136;  // CHINESEBIG5_CHARSET
    case 874:
      return 222;  // THAI_CHARSET
    default:
      return 128;  // SHIFTJIS_CHARSET
  }
}

// The program declares itself aware of the screen's DPI, so it scales the
// pixels of its own font: 14 at 96 dots per inch, 28 at 192.
static void MakeDbcsFont(BYTE charset) {
  state.dbcsFont = CreateFontA(PixelsAtDpi(DBCS_FONT_HEIGHT, ScreenDotsPerInch()), 0, 0, 0, 0, FALSE, FALSE, FALSE,
                               charset, 0, 18, 2, 2, "Helv");
}

// Makes the executable's folder the current one; failures are ignored.
static void EnterOwnFolder() {
  char path[MODULE_NAME_SIZE];
  if (!GetModuleFileNameA(nullptr, path, MODULE_NAME_SIZE)) return;
  path[MODULE_NAME_SIZE - 1] = 0;
  char* cut = nullptr;
  for (char* p = path; *p; p++)
    if (*p == '\\') cut = p;
  if (!cut) return;
  // "C:\setup.exe": keep the root's backslash, since "C:" alone would name
  // the drive's current folder instead.
  if (cut == path + 2 && path[1] == ':') cut++;
  *cut = 0;
  SetCurrentDirectoryA(path);
}

static void LoadShellFunctions() {
  state.shellLibrary = LoadSystemLibrary("shell32.dll");
  if (!state.shellLibrary) return;
  // The W forms: a folder chosen is taken in UTF-16, whatever its length
  // (SHGetPathFromIDListEx, Windows Vista and later, takes a buffer of any
  // size) and whatever the legacy code page holds.
  state.shBrowseForFolder = GetProcAddress(state.shellLibrary, "SHBrowseForFolderW");
  state.shGetMalloc = GetProcAddress(state.shellLibrary, "SHGetMalloc");
  state.shGetPathFromIdList = GetProcAddress(state.shellLibrary, "SHGetPathFromIDListEx");
}

// A box of the start-up checks (no owner, the program's title) that ends
// start-up with the exit code given.
static int EndWithBox(const char* text, UINT type, int exitCode) {
  ShowBox(nullptr, text, kBoxTitle, type);
  CloseSilentLog();
  return exitCode;
}

// Shows the builder's start-up message; false when the user declined it.
static bool ShowStartupMessage() {
  uint32_t flags = sfxConfig.flags;
  UINT buttons = MB_OK;
  if (flags & SFX_STARTUP_BUTTONS) buttons = (flags & SFX_STARTUP_OKCANCEL) ? MB_OKCANCEL : MB_YESNO;
  const char* title = ((flags & SFX_CAPTION) && state.captionText[0]) ? state.captionText : kBoxTitle;
  int answer = ShowBox(nullptr, state.startupMessage, title, MB_TASKMODAL | buttons);
  if (answer == IDNO || answer == IDCANCEL) return false;
  LocalFree(state.startupMessage);
  state.startupMessage = nullptr;
  return true;
}

// Runs the main dialog from a copy of its template in an aligned block; no
// dialog when the block cannot be had.
static void RunMainDialog() {
  HGLOBAL block = GlobalAlloc(GHND, TEMPLATE_COPY_SIZE);
  if (!block) return;
  void* copy = GlobalLock(block);
  if (copy) {
    memcpy(copy, Msg(TEMPLATE_ENTRY), TEMPLATE_COPY_SIZE);
    MirrorTemplate(copy);
    DialogBoxIndirectParamA(state.appInstance, (LPCDLGTEMPLATEA)copy, nullptr, MainDialogProc, 0);
    GlobalUnlock(block);
  }
  GlobalFree(block);
}

int SfxMain(HINSTANCE instance, char* tail) {
  // Silence holds from the first box on, those of start-up included. A silent
  // run makes no call that needs the desktop: no font, no cursor, no shell.
  // (Under Wine the first such call starts the desktop's process and loads
  // the theme, which costs more than unpacking a few megabytes.)
  // "-lang TAG" goes first, wherever it stands: the rest keeps its meaning.
  TakeLanguageOption(tail);
  if ((sfxConfig.flags & SFX_SILENT) || AsksForSilence(tail)) state.silent = TRUE;
  state.useDbcsFont = IsDbcsCodePage(LegacyCodePage());
  if (!state.silent) {
    if (state.useDbcsFont) MakeDbcsFont(DbcsCharset(0));
    state.waitCursor = LoadCursorA(nullptr, IDC_WAIT);
    state.arrowCursor = LoadCursorA(nullptr, IDC_ARROW);
    LoadShellFunctions();
  }
  EnterOwnFolder();
  state.appInstance = instance;
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  DWORD version = GetVersion();
  state.captionText = (char*)GlobalAlloc(GPTR, CAPTION_SIZE);
  state.infoText = (char*)GlobalAlloc(GPTR, INFO_SIZE);
  state.messageText = (char*)GlobalAlloc(GPTR, MESSAGE_SIZE);
  GetModuleFileNameA(nullptr, state.exePath, EXE_PATH_SIZE);
  state.exePath[EXE_PATH_SIZE - 1] = 0;  // a cut-off name may come back unterminated
  UseLongExeName(state.exePath);

  // The start-up guard: an abort ends the program here, without clean-up.
  state.runGuardActive = FALSE;
  state.exitCode = EXIT_DONE;
  if (ARM_GUARD(state.abortGuard)) return state.exitCode;
  if (!state.captionText || !state.infoText || !state.messageText) ShowFatalAs(EXIT_NO_MEMORY, kNotEnoughMemoryText);

  StartupSequence();
  // The language is known now: one that needs the double-byte font gets it.
  if (!state.silent && IsDbcsCodePage(state.languageCodePage)) {
    if (state.dbcsFont) DeleteObject(state.dbcsFont);
    state.useDbcsFont = TRUE;
    MakeDbcsFont(DbcsCharset(state.languageCodePage));
  }
  // A file that runs a program passes on what follows "--"; a file that does
  // not keeps today's meaning of every command line.
  if (sfxConfig.flags & SFX_RUN) state.passedArgs = CutPassedArgs(tail);
  // Looked for before the options are read, which cut and upper-case them.
  const bool info = HasInfoOption(tail);
  if (sfxConfig.flags & SFX_AUTO) state.autoMode = TRUE;
  ParseCommandLine(tail);
  // A silent run's log is open before any check that can end the run, so
  // that it says why the run ended.
  if (state.silent && !OpenSilentLog()) return state.exitCode;
  if (!CheckEntryPoint()) return EndWithBox(Msg(MSG_DAMAGED), MB_ICONERROR | MB_OK, EXIT_DAMAGED);
  // The info box extracts nothing: not the success of a run. "-info" counts
  // anywhere, inside a word too, so the log says what set it off.
  if (info) {
    if (state.silent) ShowBox(nullptr, Text(TEXT_INFO_OPTION), kBoxTitle, MB_OK);
    return EndWithBox(state.infoText, MB_OK, EXIT_CANCELLED);
  }
  // Top bit set: the Windows 95 family or Win32s. Low byte: major version.
  state.newShell = FALSE;
  BYTE major = (BYTE)(version & 0xFF);
  if (version & 0x80000000u) {
    if (major < 4) return EndWithBox(Msg(MSG_NEEDS_WINDOWS), MB_OK, EXIT_CANCELLED);
    state.newShell = TRUE;
  } else if (major >= 4) {
    state.newShell = TRUE;
  }
  if (sfxConfig.completeMarker == 0) return EndWithBox(Msg(MSG_INCOMPLETE), MB_ICONERROR | MB_OK, EXIT_DAMAGED);

  uint32_t flags = sfxConfig.flags;
  state.overwriteAll = (flags & SFX_OVERWRITE) != 0;
  state.entryEncrypted = (flags & SFX_PASSWORD) != 0;
  if (!state.silent) {
    RegisterMeterClass(state.appInstance);
    // No one reads a start-up message in a silent run: the file was started
    // to be unpacked.
    if (state.startupMessage && !ShowStartupMessage()) return EXIT_CANCELLED;
  }
  // A private folder of its own, made new for this run; the folder of the
  // command line does not apply.
  if (flags & SFX_TEMP) {
    if (!MakePrivateFolder()) return EndWithBox(Text(TEXT_NO_PRIVATE_FOLDER), MB_ICONERROR | MB_OK, EXIT_WRITE);
    lstrcpyA(state.unzipFolder, state.privateFolder);
  }
  if (state.silent) {
    RunSilently();
  } else {
    // Closing the dialog before a run is the user's cancel.
    state.exitCode = EXIT_CANCELLED;
    RunMainDialog();
  }
  if (state.runCommand[0] && state.exitCode == EXIT_DONE) RunProgramAfterExtraction();
  // Removed whatever the run or the program did, even after a failure.
  DropPrivateFolder();
  ReleaseStartupState();
  return state.exitCode;
}

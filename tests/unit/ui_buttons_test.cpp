// The buttons of the main dialog that extract nothing (Browse, Run, Help,
// About) and the meter control itself, through the real procedures.
#include <algorithm>
#include <string>

#include "ui_dialog_fixture.h"

namespace {

// ---- A shell with a folder browser -------------------------------------------------

struct FakeAllocator : IMalloc {
  int frees = 0, releases = 0;
  void* freed = nullptr;
  // Every interface query fails; the code under test only uses the allocator through this object.
  HRESULT QueryInterface(REFIID, void**) override { return -1; }
  ULONG AddRef() override { return 2; }
  // Counts releases; each browse that got the allocator is expected to release it once.
  ULONG Release() override {
    releases++;
    return 1;
  }
  void* Alloc(SIZE_T) override { return nullptr; }
  void* Realloc(void*, SIZE_T) override { return nullptr; }
  // Records the freed block, so a test can check that the chosen item list is the block that was
  // freed.
  void Free(void* block) override {
    frees++;
    freed = block;
  }
  SIZE_T GetSize(void*) override { return 0; }
  int DidAlloc(void*) override { return 0; }
  void HeapMinimize() override {}
};

struct FakeShell {
  // A non-zero value makes FakeGetMalloc fail without handing out the allocator.
  HRESULT mallocResult = 0;
  LPITEMIDLIST chosen = nullptr;  // what the browser returns (null: Cancel)
  const char* path = nullptr;     // what the item list converts to (null: fails)
  int browses = 0;
  // A copy of the BROWSEINFOW the code passed in, checked after the run.
  BROWSEINFOW seen = {};
  // The title narrowed one UTF-16 unit per char, which is enough for ASCII titles.
  std::string title;
  FakeAllocator allocator;
};
// A global, because the fakes are plain function pointers that carry no context.
FakeShell shell;
const std::string kDeepPickedHost = "picked/" + std::string(200, 'p') + "/" + std::string(150, 'q');
// 10 + 200 + 1 + 150 = 361 characters, well past 260.
const std::string kDeepPicked = "D:\\picked\\" + std::string(200, 'p') + "\\" + std::string(150, 'q');
// The only item list that FakePathFromIdList converts; its address is what gets compared.
ITEMIDLIST pickedItem = {};

HRESULT FakeGetMalloc(IMalloc** allocator) {
  if (shell.mallocResult) return shell.mallocResult;
  *allocator = &shell.allocator;
  return 0;
}
// The W forms of the shell's calls: texts in UTF-16, the folder's in a
// buffer of the size given (SHGetPathFromIDListEx).
LPITEMIDLIST FakeBrowse(BROWSEINFOW* info) {
  shell.browses++;
  shell.seen = *info;
  shell.title.clear();
  for (const WCHAR* c = info->lpszTitle; c && *c; c++) shell.title += (char)*c;
  return shell.chosen;
}
BOOL FakePathFromIdList(LPCITEMIDLIST list, WCHAR* path, DWORD units, int flags) {
  // Converts only pickedItem, only with a path set and flags of 0. MultiByteToWideChar returns 0
  // when the path does not fit in units, so the call fails then as well.
  int converted = list == &pickedItem && shell.path && flags == 0
                      ? MultiByteToWideChar(CP_UTF8, 0, shell.path, -1, path, (int)units)
                      : 0;
  // On failure the buffer still gets an empty string.
  if (!converted) path[0] = 0;
  return converted != 0;
}

template <typename Fn>
FARPROC AsFound(Fn fn) {
  // Passes through void(*)() so that any function pointer can be stored as an entry point.
  return (FARPROC)(void (*)())fn;
}

class ButtonsTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // Each test starts with a fresh fake shell and all three entry points in place.
    shell = FakeShell();
    GiveShell();
  }
  static void GiveShell() {
    state.newShell = TRUE;
    state.shGetMalloc = AsFound(FakeGetMalloc);
    state.shBrowseForFolder = AsFound(FakeBrowse);
    state.shGetPathFromIdList = AsFound(FakePathFromIdList);
  }
};

TEST_F(ButtonsTest, BrowseOnlyWithTheShellsFolderBrowser) {
  struct Case {
    const char* what;
    BOOL newShell;
    FARPROC* missing;
    bool present;
  } cases[] = {
      {"new shell with all three", TRUE, nullptr, true},
      {"old shell", FALSE, nullptr, false},
      {"no SHBrowseForFolder", TRUE, &state.shBrowseForFolder, false},
      {"no SHGetMalloc", TRUE, &state.shGetMalloc, false},
      {"no SHGetPathFromIDList", TRUE, &state.shGetPathFromIdList, false},
  };
  for (const Case& c : cases) {
    // Restores every entry point, including the one a previous case cleared.
    GiveShell();
    state.newShell = c.newShell;
    // Clears the single entry point this case lacks.
    if (c.missing) *c.missing = nullptr;
    bool present = false;
    Step([&](HWND dialog) {
      present = GetDlgItem(dialog, ID_BROWSE) != nullptr;
      // A Browse command without the button (from anywhere) does nothing.
      SendMessageA(dialog, WM_COMMAND, ID_BROWSE, 0);
    });
    // Reset before the dialog runs, because the Step's command is sent during RunMainDialog.
    shell.browses = 0;
    RunMainDialog();
    EXPECT_EQ(present, c.present) << c.what;
    EXPECT_EQ(shell.browses, c.present ? 1 : 0) << c.what;
  }
}

// "no allocator" skips the browser and frees and releases nothing. "Cancel" releases the allocator
// but frees no list. A deep folder is taken whole.
TEST_F(ButtonsTest, BrowsePutsTheChosenFolderInTheField) {
  struct Case {
    const char* what;
    HRESULT mallocResult;
    LPITEMIDLIST chosen;
    const char* path;
    const char* field;  // after Browse
    int browses, frees, releases;
  } cases[] = {
      {"a folder chosen", 0, &pickedItem, "D:\\picked", "D:\\picked", 1, 1, 1},
      {"Cancel", 0, nullptr, "D:\\picked", "D:\\out", 1, 0, 1},
      {"no file-system folder", 0, &pickedItem, nullptr, "D:\\out", 1, 1, 1},
      {"no allocator", (HRESULT)0x80004005, &pickedItem, "D:\\picked", "D:\\out", 0, 0, 0},
      // Deeper than the A form's 260 characters: taken whole.
      {"a deep folder", 0, &pickedItem, kDeepPicked.c_str(), kDeepPicked.c_str(), 1, 1, 1},
  };
  for (const Case& c : cases) {
    // Each case starts over with a one-file zip, so the extraction shows which folder Unzip used.
    StartOver(BuildZip({Stored("a.txt", "a")}).bytes);
    // Removes the earlier case's output, so an old file cannot pass the check.
    std::filesystem::remove_all(Host("picked"));
    shell = FakeShell();
    shell.mallocResult = c.mallocResult;
    shell.chosen = c.chosen;
    shell.path = c.path;
    // The folder the field shows before Browse; it stays whenever Browse returns nothing usable.
    strcpy(state.unzipFolder, "D:\\out");
    HWND dialogSeen = nullptr;
    std::string field;
    Click(ID_BROWSE);
    Step([&](HWND dialog) {
      dialogSeen = dialog;
      field = PosixControlText(dialog, ID_FOLDER);
    });
    Click(ID_UNZIP);  // takes whatever the field shows
    RunMainDialog();
    EXPECT_EQ(field, c.field) << c.what;
    EXPECT_EQ(shell.browses, c.browses) << c.what;
    EXPECT_EQ(shell.allocator.frees, c.frees) << c.what;
    EXPECT_EQ(shell.allocator.releases, c.releases) << c.what;
    if (c.frees) {
      EXPECT_EQ(shell.allocator.freed, (void*)&pickedItem);
    }
    EXPECT_STREQ(state.unzipFolder, c.field) << c.what;
    // Maps the expected field to the host path where a.txt should land.
    std::string extracted = std::string(c.field) == "D:\\picked"  ? "picked/a.txt"
                            : std::string(c.field) == kDeepPicked ? kDeepPickedHost + "/a.txt"
                                                                  : "out/a.txt";
    EXPECT_EQ(ReadFile(Host(extracted)), "a") << c.what;
    if (c.browses) {
      // Opened at the desktop, owned by the dialog, for file-system folders.
      EXPECT_EQ(shell.seen.hwndOwner, dialogSeen);
      EXPECT_EQ(shell.seen.pidlRoot, nullptr);
      EXPECT_NE(shell.seen.pszDisplayName, nullptr);
      EXPECT_EQ(shell.title, "Unzip to Folder:");
      // Only file-system folders are offered, with no callback and lParam 0.
      EXPECT_EQ(shell.seen.ulFlags, (UINT)(BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS));
      EXPECT_EQ(shell.seen.lpfn, nullptr);
      EXPECT_EQ(shell.seen.lParam, 0);
    }
  }
}

// ---- Run, Help, About ----------------------------------------------------------------

const char kCompanionKey[] = "sorvex\\shell\\open\\command";

// Everything before the first space in the registered value is kept and followed by the quoted
// file. A spanned set of zip volumes gets ".zip" in place of the extension. Holding Shift, or a
// value naming no program, shows the not-found box instead.
TEST_F(ButtonsTest, RunStartsTheRegisteredCompanion) {
  struct Case {
    const char* what;
    const char* value;  // null: nothing registered
    std::string exePath;
    bool shift, spanned, volumesAreExe;
    UINT execResult;
    const char* command;  // null: nothing started
    bool notice;          // the not-found box
    bool dialogEnds;
  } cases[] = {
      {"registered", "C:\\PROGRA~1\\TOOL\\TOOL.EXE \"%1\"", "C:\\TEMP\\SETUP.EXE", false, false, false, 33,
       "C:\\PROGRA~1\\TOOL\\TOOL.EXE \"C:\\TEMP\\SETUP.EXE\"", false, true},
      {"spanned set of zip volumes", "C:\\PROGRA~1\\TOOL\\TOOL.EXE \"%1\"", "C:\\TEMP\\SETUP.EXE", false, true, false,
       33, "C:\\PROGRA~1\\TOOL\\TOOL.EXE \"C:\\TEMP\\SETUP.zip\"", false, true},
      {"spanned set of executables", "C:\\PROGRA~1\\TOOL\\TOOL.EXE \"%1\"", "C:\\TEMP\\SETUP.EXE", false, true, true,
       33, "C:\\PROGRA~1\\TOOL\\TOOL.EXE \"C:\\TEMP\\SETUP.EXE\"", false, true},
      {"blank in the program path", "C:\\Program Files\\Tool\\tool.exe \"%1\"", "C:\\TEMP\\SETUP.EXE", false, false,
       false, 33, "C:\\Program \"C:\\TEMP\\SETUP.EXE\"", false, true},
      {"no space at all", "C:\\TOOL.EXE", "C:\\TEMP\\SETUP.EXE", false, false, false, 33,
       "C:\\TOOL.EXE \"C:\\TEMP\\SETUP.EXE\"", false, true},
      {"Shift held", "C:\\TOOL.EXE \"%1\"", "C:\\TEMP\\SETUP.EXE", true, false, false, 33, nullptr, true, false},
      {"nothing registered", nullptr, "C:\\TEMP\\SETUP.EXE", false, false, false, 33, nullptr, true, false},
      {"a key without a value", "", "C:\\TEMP\\SETUP.EXE", false, false, false, 33, nullptr, true, false},
      {"a value naming no program", " \"%1\"", "C:\\TEMP\\SETUP.EXE", false, false, false, 33, nullptr, true, false},
      {"start fails", "C:\\TOOL.EXE \"%1\"", "C:\\TEMP\\SETUP.EXE", false, false, false, 2,
       "C:\\TOOL.EXE \"C:\\TEMP\\SETUP.EXE\"", false, false},
  };
  for (const Case& c : cases) {
    PosixResetWindows();
    PosixResetBoxes();
    PosixSetRegistryValue(kCompanionKey, c.value);
    // The list of started commands grows across cases, so only the entries added by this case are
    // compared.
    std::vector<std::string> before = PosixStartedCommands();
    strcpy(state.exePath, c.exePath.c_str());
    state.spanned = c.spanned;
    state.volumesAreExe = c.volumesAreExe;
    PosixSetKeyDown(VK_SHIFT, c.shift);
    PosixSetExecResult(c.execResult);
    Click(ID_RUN);
    // The dialog returns 1 whether it ended by itself or was closed by the test.
    EXPECT_EQ(RunMainDialog(), 1);
    std::vector<std::string> started(PosixStartedCommands().begin() + (long)before.size(),
                                     PosixStartedCommands().end());
    EXPECT_EQ(started, c.command ? std::vector<std::string>{c.command} : std::vector<std::string>{}) << c.what;
    if (c.command) {
      EXPECT_NE(LogIndex(std::string("exec 1 ") + c.command), std::string::npos);  // SW_SHOWNORMAL
    }
    ASSERT_EQ(PosixTranscript().size(), c.notice ? 1u : 0u) << c.what;
    if (c.notice) {
      EXPECT_EQ(PosixTranscript()[0].text, Msg(MSG_NO_ARCHIVE_MANAGER));
      EXPECT_EQ(PosixTranscript()[0].type, (UINT)MB_OK);
      EXPECT_TRUE(PosixTranscript()[0].hasOwner);
    }
    // The dialog ends at once after a start; otherwise the user closes it.
    EXPECT_EQ(LogIndex("send dialog 0x111 2 0") == std::string::npos, c.dialogEnds) << c.what;
  }
}

TEST_F(ButtonsTest, RunWithTheLongestValueAndPath) {
  // 260 characters of value without a space and a 260-character path: the
  // command holds both, quoted, and nothing is written past it.
  const std::string value(260, 'v'), exePath = "C:\\" + std::string(257, 'n');
  // 260 characters with no space, so the whole value becomes the program part.
  PosixSetRegistryValue(kCompanionKey, value.c_str());
  strcpy(state.exePath, exePath.c_str());
  Click(ID_RUN);
  RunMainDialog();
  ASSERT_EQ(PosixStartedCommands().size(), 1u);
  // The command is the value, a space, and the 260-character path in quotes.
  EXPECT_EQ(PosixStartedCommands()[0], value + " \"" + exePath + "\"");
  // A value longer than the 260 characters read is not taken at all.
  PosixResetBoxes();
  // One character more than the 260 read, so nothing new is started and the not-found box appears.
  PosixSetRegistryValue(kCompanionKey, std::string(261, 'v').c_str());
  Click(ID_RUN);
  RunMainDialog();
  EXPECT_EQ(PosixStartedCommands().size(), 1u);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{Msg(MSG_NO_ARCHIVE_MANAGER)});
}

TEST_F(ButtonsTest, HelpAndAboutBoxes) {
  // "D:\" plus 257 characters makes a 260-character path; the help text uses only the file name.
  const std::string longName(257, 'n');
  struct Case {
    int button;
    std::string exePath;
    std::string text;
  } cases[] = {
      {ID_HELP, "D:\\SETUP.EXE",
       "To unzip all files in SETUP.EXE press the \"Unzip\" button. Files will be unzipped to the folder specified in "
       "the \"Unzip To Folder\" field. This folder will be created if it does not exist.\n\nYou can also unzip this "
       "file with a standard zip utility like Sorvex or PKUNZIP."},
      {ID_HELP, "D:\\" + longName,
       "To unzip all files in " + longName +
           " press the \"Unzip\" button. Files will be unzipped to the folder specified in the \"Unzip To Folder\" "
           "field. This folder will be created if it does not exist.\n\nYou can also unzip this file with a standard "
           "zip utility like Sorvex or PKUNZIP."},
      {ID_ABOUT, "D:\\SETUP.EXE", Msg(MSG_ABOUT)},
  };
  for (const Case& c : cases) {
    PosixResetBoxes();
    PosixResetWindows();
    strcpy(state.exePath, c.exePath.c_str());
    Click(c.button);
    RunMainDialog();
    ASSERT_EQ(PosixTranscript().size(), 1u);
    EXPECT_EQ(PosixTranscript()[0].text, c.text);
    EXPECT_EQ(PosixTranscript()[0].title, "Sorvex Self-Extractor");
    EXPECT_EQ(PosixTranscript()[0].type, (UINT)MB_OK);
    EXPECT_TRUE(PosixTranscript()[0].hasOwner);
    // Help and About leave the dialog open, so the test still had to close it.
    EXPECT_NE(LogIndex("send dialog 0x111 2 0"), std::string::npos);  // the dialog stayed
  }
  // Makes sure the About case did not pass merely by comparing two empty texts.
  EXPECT_NE(std::string(Msg(MSG_ABOUT)), "");
}

// ---- The meter control ---------------------------------------------------------------

TEST_F(ButtonsTest, MeterControl) {
  // The meter shows "Unzipping" followed by the last component of this name.
  strcpy(state.displayName, "D:\\out\\big.bin");
  Step([](HWND dialog) {
    HWND meter = GetDlgItem(dialog, METER_ID);
    ASSERT_NE(meter, nullptr);
    // What creation leaves: range 100, position 50.
    EXPECT_EQ(SendMessageA(meter, METER_GETRANGE, 0, 0), 100);
    EXPECT_EQ(SendMessageA(meter, METER_GETPOS, 0, 0), 50);
    EXPECT_EQ(SendMessageA(meter, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
    // Values and message numbers are taken as 16-bit values.
    struct {
      UINT message;
      WPARAM value;
      UINT get;
      LRESULT read;
    } cases[] = {
        {METER_SETRANGE, 0x12345, METER_GETRANGE, 0x2345},
        {METER_SETPOS, 0x1FFFF, METER_GETPOS, 0xFFFF},
        {0x10000 + METER_SETPOS, 7, METER_GETPOS, 7},
    };
    // Only the low 16 bits count: 0x12345 becomes 0x2345, 0x1FFFF becomes 0xFFFF, and message
    // 0x10000+METER_SETPOS acts as METER_SETPOS.
    for (const auto& c : cases) {
      SendMessageA(meter, c.message, c.value, 0);
      EXPECT_EQ(SendMessageA(meter, c.get, 0, 0), c.read) << std::hex << c.message;
    }
    // Painting: half the bar filled in the highlight colour, the text
    // across both parts in inverted colours.
    ShowWindow(meter, SW_SHOW);
    // With a range of 100 and a position of 50 the filled part is half the width.
    SendMessageA(meter, METER_SETRANGE, 100, 0);
    PosixResetWindows();
    SendMessageA(meter, METER_SETPOS, 50, 0);
    RECT client;
    GetClientRect(meter, &client);
    // For example, a client width of 200 gives a boundary at 100; the filled rectangle ends there
    // and the rest starts there.
    int half = client.right / 2;
    std::vector<std::string> draws;
    for (const std::string& line : PosixWindowLog())
      if (line.compare(0, 5, "draw ") == 0) draws.push_back(line);
    char filled[128], rest[128];
    // The filled part uses the highlight colour with the highlight-text colour; the rest swaps the
    // two.
    snprintf(filled, sizeof filled, "[0 0 %d %d] %d/%d Unzipping big.bin", half, (int)client.bottom, COLOR_HIGHLIGHT,
             COLOR_HIGHLIGHTTEXT);
    snprintf(rest, sizeof rest, "[%d 0 %d %d] %d/%d Unzipping big.bin", half, (int)client.right, (int)client.bottom,
             COLOR_HIGHLIGHTTEXT, COLOR_HIGHLIGHT);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_NE(draws[0].find(filled), std::string::npos) << draws[0];
    EXPECT_NE(draws[1].find(rest), std::string::npos) << draws[1];
    // The text is 6 points high at the screen's DPI, for each paint.
    for (auto dpi : {std::make_pair(96, -8), {120, -10}, {144, -12}, {192, -16}}) {
      PosixSetScreenDpi(dpi.first);
      PosixResetWindows();
      SendMessageA(meter, METER_SETPOS, 50, 0);
      const std::vector<std::string>& log = PosixWindowLog();
      // 6 points at 96 dpi is 6×96/72 = 8 pixels, given as -8 for the character height; 120, 144
      // and 192 dpi give 10, 12 and 16.
      std::string font = "font MS Sans Serif height " + std::to_string(dpi.second);
      EXPECT_NE(std::find(log.begin(), log.end(), font), log.end()) << dpi.first;
    }
  });
  RunMainDialog();
}

// GDI keeps the legacy code page where the process code page is UTF-8: the
// meter then hands GDI its texts through the W calls, so no A text call
// sees a byte above ASCII. In a legacy code page the A calls stay.
TEST_F(ButtonsTest, MeterTextReachesGdiAsUtf16InUtf8Mode) {
  const std::string name = "\xE6\x97\xA5\xE6\x9C\xAC\xD0\x9F.txt";  // 日本П.txt
  for (bool utf8 : {true, false}) {
    SCOPED_TRACE(utf8);
    // Code page 1252 cannot hold these characters, so in UTF-8 mode only the W calls can carry
    // them.
    PosixSetCodePage(1252);
    PosixSetUtf8Process(utf8);
    strcpy(state.displayName, ("D:\\out\\" + name).c_str());
    Step([&](HWND dialog) {
      HWND meter = GetDlgItem(dialog, METER_ID);
      ShowWindow(meter, SW_SHOW);
      PosixResetWindows();
      SendMessageA(meter, METER_SETPOS, 30, 0);
      size_t wide = 0, ansi = 0;
      for (const PosixGdiText& t : PosixGdiTexts()) {
        (t.wide ? wide : ansi)++;
        if (utf8 && !t.wide) {
          for (char ch : t.text) EXPECT_EQ((BYTE)ch & 0x80, 0) << "an A call with " << t.text;
        }
        // Single-character texts are skipped; every longer one must be the full meter text.
        if (t.text.size() > 1) {
          EXPECT_EQ(t.text, "Unzipping " + name);
        }
      }
      // Measured once, drawn twice: over the filled part and the rest.
      EXPECT_EQ(wide, utf8 ? 3u : 0u);
      EXPECT_EQ(ansi, utf8 ? 0u : 3u);
    });
    RunMainDialog();
  }
}

}  // namespace

// The main dialog as the user meets it, through its real procedure: what
// initialisation shows, the Unzip command with its folder checks, default
// button, meter, status line, abort question and report, and a second Unzip.
#include <stdlib.h>

#include "ui_dialog_fixture.h"

namespace {

class MainDialogTest : public DialogTest {};

// ---- Initialisation ----------------------------------------------------------------

TEST_F(MainDialogTest, InitialisationOrder) {
  static int dbcsFont;
  state.useDbcsFont = TRUE;
  state.dbcsFont = (HFONT)&dbcsFont;
  state.autoMode = TRUE;
  state.extracting = TRUE;
  OpenArchive(BuildZip({Stored("a.txt", "a")}).bytes);
  HWND seenMain = nullptr;
  BOOL extractingAtFirstStep = TRUE;
  RECT box = {};
  Step([&](HWND dialog) {
    seenMain = state.mainWindow == dialog ? dialog : nullptr;
    extractingAtFirstStep = state.extracting;
    box = PosixWindowRect(dialog);
  });
  EXPECT_EQ(RunMainDialog(), 1);
  EXPECT_NE(seenMain, nullptr);
  EXPECT_FALSE(extractingAtFirstStep);
  // The steps of initialisation, in their order, as the window log has them.
  char font[64];
  snprintf(font, sizeof font, "%lu", (unsigned long)(uintptr_t)&dbcsFont);
  const std::vector<std::string> expected = {
      std::string("send dialog 0x30 ") + font + " 1",
      std::string("send 101 0x30 ") + font + " 1",
      std::string("send 109 0x30 ") + font + " 1",
      "move dialog ",
      "destroy 115",
      "check 102 0",
      "show 201 0",
      "text 101 To unzip all files in setup.exe to the specified folder press the Unzip button.",
      "caption dialog Sorvex Self-Extractor - setup.exe",
      "send 106 0xc5 32767 0",
      "text 106 D:\\out",
      "text 109 ",
      "post dialog 0x111 1 0",
      "foreground dialog",
      "active dialog",
  };
  size_t at = LogIndex(expected[0]);
  ASSERT_NE(at, std::string::npos);
  for (const std::string& line : expected) {
    size_t found = LogIndexStarting(line, at);
    ASSERT_NE(found, std::string::npos) << line;
    EXPECT_EQ(found, at) << "out of order: " << line << " (found " << PosixWindowLog()[found] << ")";
    at = found + 1;
  }
  // Centred on the 1024 x 768 screen.
  EXPECT_GT(box.right - box.left, 300);
  EXPECT_EQ(box.left, (1024 - (box.right - box.left)) / 2);
  EXPECT_EQ(box.top, (768 - (box.bottom - box.top)) / 2);
  // The posted Unzip ran, and auto mode closed the dialog after it.
  ASSERT_EQ(ended_.size(), 1u);
  EXPECT_EQ(ended_[0].status, "1 file(s) unzipped successfully");
  EXPECT_TRUE(PosixTranscript().empty());
}

TEST_F(MainDialogTest, PromptAndCaptionFromTheFileName) {
  struct Case {
    const char* name;
    uint32_t flags;
    const char* captionText;
    const char* prompt;  // what stands for the file in the prompt
    const char* caption;
  } cases[] = {
      {"abcdefghijklmnopqrst.exe", 0, "", "abcdefghijklmnopqrst.exe",
       "Sorvex Self-Extractor - abcdefghijklmnopqrst.exe"},
      {"abcdefghijklmnopqrstu.exe", 0, "", "this self-extractor file",
       "Sorvex Self-Extractor - abcdefghijklmnopqrstu.exe"},
      {"setup.exe", 0, "Own title", "setup.exe", "Sorvex Self-Extractor - setup.exe"},
      {"setup.exe", SFX_TITLE_FROM_CAPTION, "Own title", "setup.exe", "Own title"},
      {"setup.exe", SFX_TITLE_FROM_CAPTION, "", "setup.exe", "Setup"},
  };
  for (const Case& c : cases) {
    ResetSfxConfig();
    sfxConfig.flags = c.flags;
    strcpy(state.captionText, c.captionText);
    snprintf(state.exePath, sizeof state.exePath, "D:\\%s", c.name);
    std::string prompt, caption;
    Step([&](HWND dialog) {
      prompt = PosixControlText(dialog, ID_PROMPT);
      caption = Text(dialog);
    });
    RunMainDialog();
    EXPECT_EQ(prompt,
              std::string("To unzip all files in ") + c.prompt + " to the specified folder press the Unzip button.")
        << c.name;
    EXPECT_EQ(caption, c.caption) << c.name << " " << c.flags;
  }
}

TEST_F(MainDialogTest, FolderTheFieldProposes) {
  const char* savedTmp = getenv("TMP");
  std::string kept = savedTmp ? savedTmp : "";
  setenv("TMP", "D:\\temp\\", 1);
  ASSERT_TRUE(SetCurrentDirectoryA("D:\\"));
  struct Case {
    const char* unzipFolder;  // from the header text or the command line
    const char* field;
  } cases[] = {
      {"C:\\Program Files\\Sample", "C:\\Program Files\\Sample"},
      {".", "D:\\"},
      {"", "D:\\temp"},
  };
  for (const Case& c : cases) {
    strcpy(state.unzipFolder, c.unzipFolder);
    std::string field;
    Step([&](HWND dialog) { field = PosixControlText(dialog, ID_FOLDER); });
    RunMainDialog();
    EXPECT_EQ(field, c.field) << c.unzipFolder;
    EXPECT_STREQ(state.unzipFolder, c.field);
  }
  if (savedTmp)
    setenv("TMP", kept.c_str(), 1);
  else
    unsetenv("TMP");
}

// ---- Unzip -------------------------------------------------------------------------

TEST_F(MainDialogTest, UnzipMakesCloseTheDefaultButtonWhateverTheOutcome) {
  OpenArchive(BuildZip({Stored("a.txt", "a")}).bytes);
  PosixSetCodePage(932);
  struct Case {
    const char* field;
    const char* box;
    UINT type;
  } cases[] = {
      {"", "No folder specified.", MB_ICONERROR | MB_OK},
      {"D:\\\x83\x5C", "The selected folder contains unsupported\ncharacters, please choose a different folder.",
       MB_ICONERROR | MB_OK},
      {"D:\\out", "1 file(s) unzipped successfully", MB_OK},
  };
  for (const Case& c : cases) {
    StartOver(BuildZip({Stored("a.txt", "a")}).bytes);
    int defaultId = 0;
    DWORD unzipStyle = 0, closeStyle = 0;
    bool unzipEnabled = false;
    Type(ID_FOLDER, c.field);
    Click(ID_UNZIP);
    Step([&](HWND dialog) {
      defaultId = PosixDefaultId(dialog);
      unzipStyle = PosixWindowStyle(GetDlgItem(dialog, ID_UNZIP));
      closeStyle = PosixWindowStyle(GetDlgItem(dialog, ID_CLOSE));
      unzipEnabled = IsWindowEnabled(GetDlgItem(dialog, ID_UNZIP));
    });
    RunMainDialog();
    EXPECT_EQ(defaultId, ID_CLOSE) << c.field;
    EXPECT_EQ(unzipStyle & 0xF, (DWORD)BS_PUSHBUTTON);
    EXPECT_EQ(closeStyle & 0xF, (DWORD)BS_DEFPUSHBUTTON);
    EXPECT_TRUE(unzipEnabled);
    ASSERT_EQ(PosixTranscript().size(), 1u) << c.field;
    EXPECT_EQ(PosixTranscript()[0].text, c.box);
    EXPECT_EQ(PosixTranscript()[0].type, c.type);
    EXPECT_TRUE(PosixTranscript()[0].hasOwner);
  }
  // Only the accepted folder was written to.
  EXPECT_EQ(ReadFile(Host("out/a.txt")), "a");
}

// Names marked as UTF-8 with characters the code page lacks are counted in
// the final box, afresh at every Unzip.
TEST_F(MainDialogTest, FinalBoxCountsTheNamesWrittenWithUnderscores) {
  PosixSetCodePage(1252);
  ZipEntry japanese = Stored("\xE6\x97\xA5.txt", "j"), accented = Stored("caf\xC3\xA9.txt", "c");
  japanese.flags = accented.flags = 0x800;
  OpenArchive(BuildZip({japanese, accented}).bytes);
  Type(ID_FOLDER, "D:\\out");
  Click(ID_OVERWRITE);
  Click(ID_UNZIP);
  Click(ID_UNZIP);
  RunMainDialog();
  const std::string box =
      "2 file(s) unzipped successfully\n\n1 name(s) held characters that this system cannot show: each of them is "
      "written as _.";
  ASSERT_EQ(PosixTranscript().size(), 2u);
  EXPECT_EQ(PosixTranscript()[0].text, box);
  EXPECT_EQ(PosixTranscript()[1].text, box);
  ASSERT_EQ(ended_.size(), 1u);
  EXPECT_EQ(ended_[0].status, "2 file(s) unzipped successfully");  // the status line keeps to one line
  EXPECT_EQ(ReadFile(Host("out/_.txt")), "j");
  EXPECT_EQ(ReadFile(Host("out/caf\xE9.txt")), "c");
}

// What the meter and the status line did during one Unzip, from the log.
struct MeterRun {
  bool timerStarted;
  bool meterShown;
  bool unzippingBeforeMeter;  // "Unzipping" written while the meter was hidden
  bool unzippingWithMeter;    // ... or while it showed (never right)
  bool timerKilled;
};

MeterRun ReadMeterRun() {
  const std::vector<std::string>& log = PosixWindowLog();
  MeterRun r{};
  bool showing = false;
  for (const std::string& line : log) {
    if (line == "timer dialog 69 500") r.timerStarted = true;
    if (line == "kill timer dialog 69") r.timerKilled = true;
    if (line == "show 201 5") r.meterShown = showing = true;
    if (line == "show 201 0") showing = false;
    if (line.compare(0, 19, "text 109 Unzipping ") == 0)
      (showing ? r.unzippingWithMeter : r.unzippingBeforeMeter) = true;
  }
  return r;
}

TEST_F(MainDialogTest, MeterAtOnceOrAfterTheDelayTimer) {
  const std::string big(40 * 2048, 'b');
  struct Case {
    const char* what;
    uint32_t endRecordOffset;
    uint32_t flags;
    uint32_t totalSize;
    UINT idleStep;  // ms of the clock per empty queue; 0: the timer never fires
    bool timerFails;
    MeterRun expected;
  } cases[] = {
      {"large archive", 0x80000, 0, 90000, 0, false, {false, true, false, false, false}},
      {"small archive, no tick", 0x7FFFF, 0, 90000, 0, false, {true, false, true, false, true}},
      {"small archive, tick early", 0x7FFFF, 0, 90000, 500, false, {true, true, true, false, true}},
      {"small archive, tick past a third", 0x7FFFF, 0, 3000, 500, false, {true, false, true, false, true}},
      {"timer that does not start", 0, 0, 90000, 500, true, {false, true, false, false, false}},
  };
  for (const Case& c : cases) {
    StartOver(BuildZip({Stored("a.txt", "a"), Stored("big.bin", big)}).bytes);
    PosixResetWindows();
    ResetSfxConfig();
    sfxConfig.endRecordOffset = c.endRecordOffset;
    sfxConfig.flags = c.flags;
    sfxConfig.totalSize = c.totalSize;
    PosixSetIdleStep(c.idleStep);
    if (c.timerFails) PosixInjectFault(PosixCall::Timer, 1);
    Click(ID_UNZIP);
    bool meterAfter = true, statusAfter = false;
    Step([&](HWND dialog) {
      meterAfter = IsWindowVisible(GetDlgItem(dialog, METER_ID));
      statusAfter = IsWindowVisible(GetDlgItem(dialog, STATUS_ID));
    });
    RunMainDialog();
    MeterRun r = ReadMeterRun();
    EXPECT_EQ(r.timerStarted, c.expected.timerStarted) << c.what;
    EXPECT_EQ(r.meterShown, c.expected.meterShown) << c.what;
    EXPECT_EQ(r.unzippingBeforeMeter, c.expected.unzippingBeforeMeter) << c.what;
    EXPECT_EQ(r.unzippingWithMeter, c.expected.unzippingWithMeter) << c.what;
    EXPECT_EQ(r.timerKilled, c.expected.timerKilled) << c.what;
    EXPECT_EQ(state.meterShown, (BOOL)c.expected.meterShown) << c.what;
    EXPECT_EQ(state.meterTimer, 0u) << c.what;
    // After the run the status line is back with the count.
    ASSERT_EQ(ended_.size(), 1u);
    EXPECT_EQ(ended_[0].status, "2 file(s) unzipped successfully") << c.what;
    EXPECT_FALSE(meterAfter) << c.what;
    EXPECT_TRUE(statusAfter) << c.what;
    ended_.clear();
  }
}

TEST_F(MainDialogTest, TickWhileABoxIsUpIsIgnoredAndTheTimerGoesOn) {
  std::filesystem::create_directories(Host("out"));
  WriteFile(Host("out/a.txt"), "old");
  OpenArchive(BuildZip({Stored("a.txt", "a"), Stored("big.bin", std::string(40 * 2048, 'b'))}).bytes);
  sfxConfig.endRecordOffset = 0x1000;
  sfxConfig.totalSize = 90000;
  PosixSetIdleStep(500);  // due at the question already, as 500 ms pass while it is up
  bool timerAtQuestion = false, meterAtQuestion = true;
  size_t logAtQuestion = 0;
  PosixSetBoxHook([&](const BoxRecord& box) {
    if (box.type == MB_YESNOCANCEL) {
      logAtQuestion = PosixWindowLog().size();
      timerAtQuestion = state.meterTimer != 0 && PosixTimerRunning(state.mainWindow, METER_TIMER);
      meterAtQuestion = IsWindowVisible(GetDlgItem(state.mainWindow, METER_ID));
    }
    return 0;
  });
  PosixScriptAnswer(IDYES);
  Click(ID_UNZIP);
  RunMainDialog();
  // The tick came while the question was up ...
  size_t question = LogIndex("dispatch 0x0113");
  ASSERT_NE(question, std::string::npos);
  EXPECT_LT(question, logAtQuestion);
  EXPECT_TRUE(timerAtQuestion);
  EXPECT_FALSE(meterAtQuestion);
  // ... and the next one, once the box was gone, brought up the meter.
  EXPECT_NE(LogIndex("dispatch 0x0113", question + 1), std::string::npos);
  EXPECT_TRUE(state.meterShown);
  EXPECT_EQ(ReadFile(Host("out/a.txt")), "a");
}

TEST_F(MainDialogTest, AbortQuestionThroughThePump) {
  struct Case {
    int answer;
    const char* status;
    INT_PTR result;
    std::vector<std::string> boxes;
    bool closedByUser;  // the dialog stayed up until the user closed it
  } cases[] = {
      {IDNO, "2 file(s) unzipped successfully", 1, {"Abort unzip operation?", "2 file(s) unzipped successfully"}, true},
      {IDYES, "Unzip Aborted", 1, {"Abort unzip operation?"}, false},
  };
  for (const Case& c : cases) {
    StartOver(BuildZip({Stored("a.txt", "a"), Stored("big.bin", std::string(10000, 'b'))}).bytes);
    PosixResetWindows();
    PosixScriptAnswer(c.answer);
    // A click on the dialog while the run goes on.
    Step([](HWND dialog) {
      PosixPostMessage(dialog, WM_LBUTTONDOWN);
      PosixClick(ID_UNZIP)(dialog);
    });
    EXPECT_EQ(RunMainDialog(), c.result);
    EXPECT_EQ(BoxTexts(), c.boxes);
    ASSERT_EQ(ended_.size(), 1u);
    EXPECT_EQ(ended_[0].status, c.status);
    EXPECT_EQ(LogIndex("send dialog 0x111 2 0") != std::string::npos, c.closedByUser);
    EXPECT_EQ(ReadFile(Host("out/a.txt")), "a");
    EXPECT_EQ(std::filesystem::exists(Host("out/big.bin")), c.answer == IDNO);
    ended_.clear();
  }
}

TEST_F(MainDialogTest, ProgressCadenceOnTheMeter) {
  // A meter shown from the start moves after every 32 blocks of 2048 bytes.
  OpenArchive(BuildZip({Stored("big.bin", std::string(70000, 'b'))}).bytes);
  sfxConfig.endRecordOffset = 0x80000;
  sfxConfig.totalSize = 70000;
  Click(ID_UNZIP);
  RunMainDialog();
  size_t shown = LogIndex("show 201 5");
  ASSERT_NE(shown, std::string::npos);
  // 65536 of 70000 bytes: 93; after 31 blocks it would have said 90.
  size_t first = LogIndexStarting("send 201 0x402 ", shown);
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(PosixWindowLog()[first], "send 201 0x402 93 0");
  // Sizes beyond 32 bits of percent: 60M of 120M is half.
  ResetSfxConfig();
  sfxConfig.totalSize = 120000000;
  LRESULT position = -1;
  Step([&](HWND dialog) {
    state.meterShown = TRUE;
    state.bytesDone = 60000000;
    ShowMeterNow();
    position = SendMessageA(GetDlgItem(dialog, METER_ID), METER_GETPOS, 0, 0);
  });
  RunMainDialog();
  EXPECT_EQ(position, 50);
}

// ---- The password at the Unzip command ---------------------------------------------------

TEST_F(MainDialogTest, PasswordAskedKeptAndCut) {
  ZipEntry encrypted = Stored("keep.txt", std::string(12, 'h') + "new contents");
  encrypted.flags = 0x9;
  encrypted.descriptor = "PK\x07\x08" + Le32(0) + Le32(24) + Le32(12);
  auto passwordNow = [] { return std::string(state.password ? state.password : "(none)"); };
  const std::string cut(254, 'p');

  // The last header of a run was encrypted: every later Unzip asks again.
  // Its file exists and the question is answered No, so no key is needed.
  StartOver(BuildZip({Stored("a.txt", "a"), encrypted}).bytes);
  std::filesystem::create_directories(Host("out"));
  WriteFile(Host("out/keep.txt"), "old");
  state.entryEncrypted = TRUE;  // the file says it holds encrypted entries
  std::vector<std::string> seen;
  Click(ID_UNZIP);
  PosixAddUserStep(PosixClick(IDOK), ID_PASSWORD);  // OK on the empty field does nothing
  TypePassword(std::string(300, 'p'));
  Step([&](HWND) { seen.push_back(passwordNow()); });
  Click(ID_UNZIP);
  PosixAddUserStep(PosixClick(IDCANCEL), ID_PASSWORD);
  Step([&](HWND) { seen.push_back(passwordNow()); });
  Click(ID_UNZIP);
  TypePassword("second");
  for (int answer : {IDNO, IDOK, IDYES, IDNO, IDOK}) PosixScriptAnswer(answer);
  RunMainDialog();
  EXPECT_EQ(seen, (std::vector<std::string>{cut, cut}));  // Cancel kept the first
  EXPECT_EQ(passwordNow(), "second");
  ASSERT_EQ(ended_.size(), 4u);
  EXPECT_TRUE(ended_[0].password && ended_[1].password && ended_[2].password);
  EXPECT_EQ(ended_[0].result, 1);
  EXPECT_EQ(ended_[1].result, 0);
  EXPECT_EQ(ended_[2].result, 1);
  EXPECT_EQ(BoxTexts(),
            (std::vector<std::string>{
                "File D:\\out\\keep.txt already exists.  Overwrite file?", "1 file(s) unzipped successfully",
                "File D:\\out\\a.txt already exists.  Overwrite file?",
                "File D:\\out\\keep.txt already exists.  Overwrite file?", "1 file(s) unzipped successfully"}));
  EXPECT_EQ(PosixUserStepsLeft(), 0u);

  // The last header was plain: the second Unzip asks nothing and keeps the
  // password confirmed at the first.
  ended_.clear();
  StartOver(BuildZip({encrypted, Stored("a.txt", "a")}).bytes);
  std::filesystem::create_directories(Host("out"));
  WriteFile(Host("out/keep.txt"), "old");
  state.entryEncrypted = TRUE;
  Click(ID_UNZIP);
  TypePassword("first");
  Click(ID_UNZIP);
  for (int answer : {IDNO, IDOK, IDNO, IDYES, IDOK}) PosixScriptAnswer(answer);
  RunMainDialog();
  ASSERT_EQ(ended_.size(), 2u);
  EXPECT_TRUE(ended_[0].password);
  EXPECT_FALSE(ended_[1].password);
  EXPECT_EQ(passwordNow(), "first");
  EXPECT_EQ(PosixTranscript().size(), 5u);
  EXPECT_EQ(ReadFile(Host("out/keep.txt")), "old");
  EXPECT_EQ(ReadFile(Host("out/a.txt")), "a");
}

TEST_F(MainDialogTest, PasswordDialogAndItsCancel) {
  OpenArchive(BuildZip({Stored("a.txt", "a")}).bytes);
  state.entryEncrypted = TRUE;
  std::string caption, prompt;
  DWORD fieldStyle = 0;
  RECT box = {};
  bool ownerEnabled = true;
  Click(ID_UNZIP);
  PosixAddUserStep(
      [&](HWND dialog) {
        caption = Text(dialog);
        prompt = PosixControlText(dialog, 401);
        fieldStyle = PosixWindowStyle(GetDlgItem(dialog, ID_PASSWORD));
        box = PosixWindowRect(dialog);
        ownerEnabled = IsWindowEnabled(state.mainWindow);
        PosixClick(IDCANCEL)(dialog);
      },
      ID_PASSWORD);
  bool unzipEnabled = false;
  Step([&](HWND dialog) { unzipEnabled = IsWindowEnabled(GetDlgItem(dialog, ID_UNZIP)); });
  RunMainDialog();
  EXPECT_EQ(caption, "Sorvex Self-Extractor - Password");
  EXPECT_EQ(prompt, "This self-extracting Zip file is password protected.\n\nPlease type the &password:");
  EXPECT_EQ(fieldStyle, 0x508100A0u);  // masked
  EXPECT_EQ(box.left, (1024 - (box.right - box.left)) / 2);
  EXPECT_EQ(box.top, (768 - (box.bottom - box.top)) / 2);
  EXPECT_FALSE(ownerEnabled);  // modal, owned by the main dialog
  // Cancel stops the command: no run, Unzip usable again, nothing said.
  EXPECT_TRUE(unzipEnabled);
  EXPECT_EQ(state.password, nullptr);
  EXPECT_TRUE(PosixTranscript().empty());
  EXPECT_FALSE(std::filesystem::exists(Host("out")));
  ASSERT_EQ(ended_.size(), 2u);
  EXPECT_EQ(ended_[0].result, 0);
  EXPECT_EQ(ended_[1].status, "");
}

}  // namespace

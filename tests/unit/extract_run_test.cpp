// RunExtraction: the run guard, its codes and what it leaves behind; the
// pump's decisions during a run.
#include "extract/output_stage.h"
#include "extract_fixture.h"
#include "services/fatal.h"
#include "ui/run_view.h"

namespace {

class RunTest : public ExtractTest {};

TEST_F(RunTest, GuardIsHandedBackToStartUpAfterEveryRun) {
  GuardResult outer = RunUnderStartupGuard([&] {
    OpenArchive(BuildZip({Stored("a.txt", "a")}).bytes);
    EXPECT_EQ(RunExtraction(), 0);
    EXPECT_EQ(RunExtraction(), 0);  // a second run extracts everything again
    // After the runs an abort reaches the start-up guard again.
    ShowFatal("after the run");
  });
  EXPECT_TRUE(outer.aborted);
  EXPECT_EQ(outer.code, 2);
  EXPECT_FALSE(state.runGuardActive);
  EXPECT_FALSE(state.extracting);
  const std::vector<std::string>& log = PosixWindowLog();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log.front(), "cursor 0x11");  // wait cursor first, arrow cursor last
  EXPECT_EQ(log.back(), "cursor 0x22");
}

// A start that the seek cannot reach gives the I/O error box and extracts
// nothing. Starts of 2 GiB and more are reached with the 64-bit seek (no
// longer read as a negative offset, 0xFFFFFFFF no longer as the seek's error
// value); past the end of this small file, the first signature is then cut
// short.
TEST_F(RunTest, ArchiveStartThatCannotBeReached) {
  const std::string archive = BuildZip({Stored("a.txt", "a")}).bytes;
  const char kIoError[] = "I/O error on file.  Possible cause: file transfer error.";
  const char kSignatureShort[] = "Error reading D:\\setup.exe.  Possible cause: bad disk or file transfer error. <9>";
  struct Case {
    uint32_t start;
    bool seekFails;
    const char* box;
  } cases[] = {{10, true, kIoError},
               {0xFFFFFFFFu, false, kSignatureShort},
               {0x80000000u, false, kSignatureShort},
               {0xFFFFFFF6u, false, kSignatureShort}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    StartOver(std::string(10, 'S') + archive);
    sfxConfig.archiveStart = c.start;
    if (c.seekFails) PosixInjectFault(PosixCall::Seek, 1);
    EXPECT_EQ(Run(), 2);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.box});
    EXPECT_FALSE(std::filesystem::exists(Host("out")));
  }
  // The archive starts where the configuration says, behind the stub.
  StartOver(std::string(10, 'S') + archive);
  sfxConfig.archiveStart = 10;
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(ReadFile(Host("out/a.txt")), "a");
}

// ---- The pump ---------------------------------------------------------------

TEST_F(RunTest, PumpDecisionsAsATable) {
  struct Case {
    UINT message;
    LPARAM lParam;
    BOOL onDialog;
    PumpAction action;
  } cases[] = {
      {WM_SETCURSOR, 0, TRUE, PUMP_WAIT_CURSOR},
      {WM_NCMOUSEMOVE, 0, FALSE, PUMP_WAIT_CURSOR},
      {WM_MOUSEMOVE, 0, TRUE, PUMP_WAIT_CURSOR},
      {WM_LBUTTONDOWN, 0, TRUE, PUMP_ASK_ABORT},
      {WM_LBUTTONDOWN, 0, FALSE, PUMP_DROP},
      {WM_LBUTTONDBLCLK, 0, TRUE, PUMP_ASK_ABORT},
      {WM_NCLBUTTONDOWN, 0, TRUE, PUMP_ASK_ABORT},
      {WM_NCLBUTTONDBLCLK, 0, FALSE, PUMP_DROP},
      {WM_KEYDOWN, 0, TRUE, PUMP_ASK_ABORT},
      {WM_VKEYTOITEM, 0, TRUE, PUMP_ASK_ABORT},
      {WM_CHAR, (LPARAM)0x80000000u, TRUE, PUMP_ASK_ABORT},
      {WM_CHAR, (LPARAM)0x80000000u, FALSE, PUMP_DROP},
      {WM_CHAR, 1, TRUE, PUMP_DROP},
      {WM_RBUTTONDOWN, 0, TRUE, PUMP_DISPATCH},
      {WM_PAINT, 0, TRUE, PUMP_DISPATCH},
      {WM_TIMER, 0, TRUE, PUMP_DISPATCH},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClassifyPumpMessage(c.message, c.lParam, c.onDialog), c.action)
        << std::hex << c.message << " " << c.lParam << " " << c.onDialog;
}

TEST_F(RunTest, PumpAsksOnClicksAndKeysOnTheDialogOnly) {
  HWND dialog = (HWND)0x100, button = (HWND)0x101, other = (HWND)0x200;
  state.mainWindow = dialog;
  state.waitCursor = (HCURSOR)0x11;
  PosixSetParent(button, dialog);
  // Right click dispatched, move sets the cursor, click elsewhere dropped;
  // then the click on a button of the dialog asks, No goes on.
  PosixPostMessage(dialog, WM_RBUTTONDOWN);
  PosixPostMessage(dialog, WM_MOUSEMOVE);
  PosixPostMessage(other, WM_LBUTTONDOWN);
  PosixPostMessage(button, WM_LBUTTONDOWN);
  PosixPostMessage(dialog, WM_PAINT);  // waits for the next pump
  PosixScriptAnswer(IDNO);
  EXPECT_FALSE(PumpMessages());
  EXPECT_EQ(PosixWindowLog(), (std::vector<std::string>{"dispatch 0x0204", "cursor 0x11"}));
  ASSERT_EQ(PosixTranscript().size(), 1u);
  EXPECT_EQ(PosixTranscript()[0].text, "Abort unzip operation?");
  EXPECT_EQ(PosixTranscript()[0].type, (UINT)(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
  EXPECT_TRUE(PosixTranscript()[0].hasOwner);
  EXPECT_FALSE(PumpMessages());
  EXPECT_EQ(PosixWindowLog().back(), "dispatch 0x000f");
  // A key on the dialog; Yes aborts.
  PosixPostMessage(dialog, WM_KEYDOWN);
  PosixScriptAnswer(IDYES);
  EXPECT_TRUE(PumpMessages());
}

TEST_F(RunTest, YesToTheAbortQuestionEndsTheRunAfterTheBlockInHand) {
  state.mainWindow = (HWND)0x100;
  OpenArchive(BuildZip({Stored("a.txt", "a"), Stored("big.bin", std::string(10000, 'b')), Stored("c.txt", "c")}).bytes);
  // The pump runs after every block written, an entry's last block included:
  // the click waiting in the queue is met right after a.txt.
  PosixPostMessage(state.mainWindow, WM_LBUTTONDOWN);
  PosixScriptAnswer(IDNO);
  EXPECT_EQ(Run(), 0);  // No: the run went on to the end
  PosixResetBoxes();
  std::filesystem::remove_all(Host("out"));
  PosixPostMessage(state.mainWindow, WM_LBUTTONDOWN);
  PosixScriptAnswer(IDYES);
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Abort unzip operation?"});
  EXPECT_EQ(ReadFile(Host("out/a.txt")), "a");
  EXPECT_FALSE(std::filesystem::exists(Host("out/big.bin")));
}

TEST_F(RunTest, AbortInsideAnEntryClosesItsFile) {
  state.mainWindow = (HWND)0x100;
  OpenArchive(BuildZip({Stored("big.bin", std::string(10000, 'b'))}).bytes);
  PosixPostMessage(state.mainWindow, WM_KEYDOWN);
  PosixScriptAnswer(IDYES);
  EXPECT_EQ(Run(), 2);  // Run() checks that outputFile is 0 again
  // The abort came at the first block's check; the blocks written with it in
  // the same call (never more than a window's worth) stay too.
  std::string kept = ReadFile(Host("out/big.bin"));
  EXPECT_GE(kept.size(), 2048u);
  EXPECT_LE(kept.size(), (size_t)WINDOW_SIZE);
  EXPECT_EQ(kept.size() % 2048, 0u);
  EXPECT_EQ(kept, std::string(kept.size(), 'b'));
}

TEST_F(RunTest, ProgressWithoutTotalSizeSendsZero) {
  state.meterShown = TRUE;
  state.mainWindow = (HWND)0x100;
  sfxConfig.totalSize = 0;
  EXPECT_EQ(RunArchive({Stored("big.bin", std::string(70000, 'b'))}), 0);
  const std::vector<std::string>& log = PosixWindowLog();
  EXPECT_NE(std::find(log.begin(), log.end(), "send 201 0x402 0 0"), log.end());
}

TEST_F(RunTest, ProgressPercentTruncatesAndKeepsTheLow16Bits) {
  struct Case {
    uint32_t done, total;
    uint16_t percent;
  } cases[] = {
      {0, 120000000, 0},
      {60000000, 120000000, 50},  // 6e9 does not fit 32 bits
      {2, 3, 66},                 // truncated, not rounded
      {120000000, 120000000, 100},
      {0xFFFFFFFFu, 0xFFFFFFFFu, 100},
      {3, 2, 150},              // more written than the total
      {0xFFFFFFFFu, 1, 65436},  // 429496729500 keeps its low 16 bits
      {0xFFFFFFFFu, 7, 37434},
  };
  for (const Case& c : cases) {
    state.bytesDone = c.done;
    sfxConfig.totalSize = c.total;
    EXPECT_EQ(ProgressPercent(), c.percent) << c.done << " of " << c.total;
  }
}

// Totals of 4 GiB and more: the high half comes from totalSizeHigh (zero in
// files built before, which keep the cases above).
TEST_F(RunTest, ProgressPercentOfTotalsPast4GiB) {
  const uint64_t GiB = 1ull << 30;
  struct Case {
    uint64_t done, total;
    uint16_t percent;
  } cases[] = {
      {GiB * 3 / 2, 6 * GiB, 25},   {3 * GiB, 6 * GiB, 50},     {GiB * 9 / 2, 6 * GiB, 75},
      {6 * GiB, 6 * GiB, 100},      {4 * GiB + 1, 8 * GiB, 50},  // past 4 GiB written: no wrap back to 0
      {1ull << 62, 1ull << 63, 50},                              // the product would not fit 64 bits unscaled
      {~0ull >> 8, ~0ull >> 7, 49},                              // truncated as the 32-bit case is
      {7 * GiB, 6 * GiB, 116},                                   // more written than the total
  };
  for (const Case& c : cases) {
    state.bytesDone = c.done;
    sfxConfig.totalSize = (uint32_t)c.total;
    sfxConfig.totalSizeHigh = (uint32_t)(c.total >> 32);
    EXPECT_EQ(ProgressPercent(), c.percent) << c.done << " of " << c.total;
  }
  sfxConfig.totalSizeHigh = 0;
}

}  // namespace

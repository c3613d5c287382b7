// The cadence of a run's view on a clock that the tests drive: how often the
// pump looks at the queue, when the meter and the status line repaint, and
// that a box never covers a state the screen does not show yet.
//
// The posix layer's GetTickCount reads its test clock and moves it on by the
// work step after each reading; the view reads it once when the run starts
// and once per block written, so "every block takes s ms" is the step s.
#include "ui_dialog_fixture.h"

namespace {

class RunViewTest : public DialogTest {
 protected:
  // A run of one stored entry of `blocks` blocks of 2048 bytes, each block
  // taking workStep ms.
  int RunBlocks(int blocks, UINT workStep) {
    PosixSetWorkStep(workStep);
    peeksBefore_ = PosixPeekCount();
    readsBefore_ = PosixClockReads();
    std::filesystem::remove_all(Host("out"));
    if (state.archiveFile) _lclose(state.archiveFile);
    OpenArchive(BuildZip({Stored("big.bin", std::string(blocks * 2048, 'b'))}).bytes);
    state.bytesDone = state.bytesAtLastMeter = 0;  // as the Unzip command sets them
    return Run();
  }
  // A fresh case: no boxes, an empty window log, the clock at 0.
  static void Fresh() {
    PosixResetBoxes();
    PosixResetWindows();
    PosixSetClock(0);
  }
  size_t Peeks() const { return PosixPeekCount() - peeksBefore_; }
  size_t ClockReads() const { return PosixClockReads() - readsBefore_; }
  size_t peeksBefore_ = 0, readsBefore_ = 0;

  // The percentages the meter was sent, in order.
  static std::vector<int> MeterPositions() {
    std::vector<int> positions;
    for (const std::string& line : PosixWindowLog())
      if (line.rfind("send 201 0x402 ", 0) == 0) positions.push_back(atoi(line.c_str() + 15));
    return positions;
  }
};

TEST_F(RunViewTest, PumpRunsOnTheClockNotOnEveryBlock) {
  state.mainWindow = (HWND)0x100;
  struct Case {
    int blocks;
    UINT workStep;  // ms per block
    size_t pumps;   // looks at the empty queue
  } cases[] = {
      {100, 10, 100},  // a block per pump interval: after every block
      {100, 1, 10},    // blocks 10, 20, ..., 100
      {100, 3, 25},    // every fourth block: 12 ms, 24 ms, ...
      {95, 1, 10},     // blocks 10 to 90, then the one the last block is owed at the end
      {100, 0, 1},     // a clock that stands still: only the pump owed at the end
      {100, 25, 100},  // slower blocks never pump less than once each
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.blocks << " blocks of " << c.workStep << " ms");
    Fresh();
    EXPECT_EQ(RunBlocks(c.blocks, c.workStep), 0);
    EXPECT_EQ(Peeks(), c.pumps);
    EXPECT_EQ(ClockReads(), (size_t)c.blocks + 1);  // the start, then once per block
    EXPECT_EQ(ReadFile(Host("out/big.bin")), std::string(c.blocks * 2048, 'b'));
  }
}

// A silent run has no window: however long its blocks take, the view never
// looks at the queue, paints, or sets a cursor (a paint of no window is a
// paint of the desktop, which under Wine starts the desktop's process).
TEST_F(RunViewTest, SilentRunMakesNoWindowSystemCall) {
  state.silent = TRUE;
  state.mainWindow = nullptr;
  for (UINT workStep : {0u, 1u, 40u}) {
    SCOPED_TRACE(workStep);
    Fresh();
    EXPECT_EQ(RunBlocks(100, workStep), 0);
    EXPECT_EQ(Peeks(), 0u);
    EXPECT_EQ(PosixWindowLog(), std::vector<std::string>{});
    EXPECT_EQ(ReadFile(Host("out/big.bin")), std::string(100 * 2048, 'b'));
  }
}

// A click waits for the next pump, and Yes ends the run after the block in
// hand: with 1 ms blocks the first pump comes after block 10.
TEST_F(RunViewTest, AbortComesAtTheFirstPumpAfterTheClick) {
  state.mainWindow = (HWND)0x100;
  for (int answer : {IDNO, IDYES}) {
    SCOPED_TRACE(answer);
    Fresh();
    PosixPostMessage(state.mainWindow, WM_LBUTTONDOWN);
    PosixScriptAnswer(answer);
    int code = RunBlocks(40, 1);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Abort unzip operation?"});
    if (answer == IDYES) {
      EXPECT_EQ(code, 2);
      EXPECT_EQ(state.bytesDone, 10u * 2048);
    } else {
      EXPECT_EQ(code, 0);
      EXPECT_EQ(state.bytesDone, 40u * 2048);
    }
  }
}

// A click that comes in while the last blocks are written, after the last
// pump on the clock, still meets the question before the run reports.
TEST_F(RunViewTest, ClickAfterTheLastTimedPumpIsMetAtTheEnd) {
  state.mainWindow = (HWND)0x100;
  PosixPostMessage(state.mainWindow, WM_KEYDOWN);
  PosixScriptAnswer(IDYES);
  EXPECT_EQ(RunBlocks(5, 0), 2);  // the clock stands: no pump until the end
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Abort unzip operation?"});
  // A run that writes no block owes no pump: the click stays queued.
  PosixResetBoxes();
  Fresh();
  PosixPostMessage(state.mainWindow, WM_KEYDOWN);
  size_t peeks = PosixPeekCount();
  StartOver(BuildZip({Stored("empty.txt", "")}).bytes);
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_EQ(PosixPeekCount(), peeks);
}

// The meter moves through the percentages of its progress steps (every 32
// blocks), painted at most once per REPAINT_INTERVAL: each paint shows the
// latest step.
TEST_F(RunViewTest, MeterRepaintsAtMostEvery33Milliseconds) {
  state.mainWindow = (HWND)0x100;
  state.meterShown = TRUE;
  sfxConfig.totalSize = 320 * 2048;  // ten steps: 10 %, 20 %, ..., 100 %
  struct Case {
    UINT workStep;
    std::vector<int> positions;
  } cases[] = {
      // 8 ms blocks: 256 ms between steps, each painted at its own block.
      {8, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
      // 1 ms blocks: step k comes at 32k ms and is painted at 33k ms; the
      // tenth (320 ms) would be painted at 330 ms, after the last block: the
      // dialog's report shows the full meter then.
      {1, {10, 20, 30, 40, 50, 60, 70, 80, 90}},
      {0, {}},  // a clock that stands still: no paint during the run
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.workStep);
    Fresh();
    EXPECT_EQ(RunBlocks(320, c.workStep), 0);
    EXPECT_EQ(MeterPositions(), c.positions);
  }
}

// Several steps between two paints: the one paint shows the last of them.
// On a clock that stands still nothing is painted on the way; the click
// queued before the run meets its question at the end, and the meter shows
// the last step (100 %) under it.
TEST_F(RunViewTest, OnePaintShowsTheLatestOfSeveralSteps) {
  state.mainWindow = (HWND)0x100;
  state.meterShown = TRUE;
  sfxConfig.totalSize = 320 * 2048;
  PosixPostMessage(state.mainWindow, WM_KEYDOWN);
  PosixScriptAnswer(IDNO);
  std::vector<int> positionsAtQuestion;
  PosixSetBoxHook([&](const BoxRecord&) {
    positionsAtQuestion = MeterPositions();
    return 0;
  });
  EXPECT_EQ(RunBlocks(320, 0), 0);
  EXPECT_EQ(positionsAtQuestion, std::vector<int>{100});
  EXPECT_EQ(MeterPositions(), std::vector<int>{100});
}

// A box that comes up during a run shows above the last state: the status
// line names the entry whose data was being decoded, however short the time
// since the last paint.
TEST_F(RunViewTest, ErrorBoxComesAfterTheStatusLineIsUpToDate) {
  PosixSetWorkStep(0);  // the clock stands: no paint comes due by itself
  ZipEntry bad = Stored("second.txt", std::string(3000, 's'));
  bad.crc ^= 1;
  StartOver(BuildZip({Stored("first.txt", "first"), bad}).bytes);
  std::string statusAtBox;
  PosixSetBoxHook([&](const BoxRecord&) {
    statusAtBox = PosixControlText(state.mainWindow, STATUS_ID);
    return 0;
  });
  PosixScriptAnswer(IDOK);
  Click(ID_UNZIP);
  RunMainDialog();
  ASSERT_EQ(BoxTexts().size(), 1u);
  EXPECT_EQ(BoxTexts()[0].rfind("ZIP damaged: file D:\\out\\second.txt: Bad CRC", 0), 0u) << BoxTexts()[0];
  EXPECT_EQ(statusAtBox, "Unzipping second.txt");
}

}  // namespace

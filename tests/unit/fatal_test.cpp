// The fatal-error path: boxes, codes and the two guards.
#include <sys/wait.h>
#include <unistd.h>

#include "services/fatal.h"
#include "services/messages.h"
#include "startup/entry.h"
#include "test_support.h"

namespace {

class FatalTest : public SfxTest {};

// Runs fn under a run guard the way RunExtraction arms it.
template <class Fn>
int RunUnderRunGuard(Fn fn) {
  // Keeps the guard already in force, so the restore after the run hands later aborts back to the
  // start-up guard instead of into this function's finished frame.
  AbortContext saved;
  memcpy(saved, state.abortGuard, sizeof saved);
  // Marks a run guard as armed, so the abort path jumps to this guard rather than to the start-up
  // guard.
  state.runGuardActive = TRUE;
  int code = 0;
  // The branch taken on a non-zero result reads the code the abort left in state.abortCode; the
  // other branch runs fn.
  if (ARM_GUARD(state.abortGuard)) {
    code = state.abortCode;
  } else {
    fn();
  }
  state.runGuardActive = FALSE;
  memcpy(state.abortGuard, saved, sizeof saved);
  return code;
}

TEST_F(FatalTest, ShowFatalUnderRunGuardReturnsTwoWithOneBox) {
  GuardResult outer = RunUnderStartupGuard([] {
    // ShowFatal ends the run with code 2 and one box; AbortExtraction(1) ends it with its own code
    // and adds no box, as the single transcript entry shows.
    EXPECT_EQ(RunUnderRunGuard([] { ShowFatal("boom"); }), 2);
    EXPECT_EQ(RunUnderRunGuard([] { AbortExtraction(1); }), 1);
  });
  // Both aborts stop at their run guards, so the start-up guard never fires.
  EXPECT_FALSE(outer.aborted);
  ASSERT_EQ(PosixTranscript().size(), 1u);
  const BoxRecord& box = PosixTranscript()[0];
  EXPECT_EQ(box.text, "boom");
  EXPECT_EQ(box.title, "Sorvex Self-Extractor");
  EXPECT_EQ(box.type, (UINT)(MB_ICONERROR | MB_OK));
  EXPECT_FALSE(box.hasOwner);
}

TEST_F(FatalTest, OwnerIsMainWindowOnceItExists) {
  // Any non-null handle will do; only the box's owner flag is checked.
  state.mainWindow = (HWND)0x1234;
  EXPECT_EQ(RunUnderRunGuard([] { ShowHeaderCorrupt(); }), 2);
  ASSERT_EQ(PosixTranscript().size(), 1u);
  EXPECT_TRUE(PosixTranscript()[0].hasOwner);
  EXPECT_EQ(PosixTranscript()[0].text,
            "Sorvex Self-Extractor header corrupt.  Possible cause:  bad disk or file transfer "
            "error");
}

TEST_F(FatalTest, AbortWithoutRunGuardReachesStartupGuard) {
  // No run guard is armed, so the abort falls through to the start-up guard, which records code 2.
  GuardResult r = RunUnderStartupGuard([] { ShowFatal("start-up failure"); });
  EXPECT_TRUE(r.aborted);
  EXPECT_EQ(r.code, 2);
}

TEST_F(FatalTest, ReadErrorNamesExeAndCode) {
  strcpy(state.exePath, "C:\\dl\\setup.exe");
  GuardResult r = RunUnderStartupGuard([] { ReadError(9); });
  EXPECT_TRUE(r.aborted);
  ASSERT_EQ(PosixTranscript().size(), 1u);
  EXPECT_EQ(PosixTranscript()[0].text,
            "Error reading C:\\dl\\setup.exe.  Possible cause: bad disk or file transfer "
            "error. <9>");
}

TEST_F(FatalTest, ReadErrorWithLongestPathFitsMessageBuffer) {
  // Fills exePath to its last usable byte so the message is at its longest; the text must stay
  // under MESSAGE_SIZE and still end in the code.
  memset(state.exePath, 'x', EXE_PATH_SIZE - 1);
  state.exePath[EXE_PATH_SIZE - 1] = 0;
  RunUnderStartupGuard([] { ReadError(14); });
  ASSERT_EQ(PosixTranscript().size(), 1u);
  EXPECT_LT(PosixTranscript()[0].text.size(), (size_t)MESSAGE_SIZE);
  EXPECT_NE(PosixTranscript()[0].text.find(" <14>"), std::string::npos);
}

TEST_F(FatalTest, ConfirmOkCancelReportsTheAnswer) {
  PosixScriptAnswer(IDOK);
  EXPECT_TRUE(ConfirmOkCancel("Insert"));
  PosixScriptAnswer(IDCANCEL);
  EXPECT_FALSE(ConfirmOkCancel("Insert"));
  // With no answer scripted, the box counts as Cancel.
  EXPECT_FALSE(ConfirmOkCancel("Insert"));  // unscripted: the cautious Cancel
  ASSERT_EQ(PosixTranscript().size(), 3u);
  EXPECT_EQ(PosixTranscript()[0].type, (UINT)MB_OKCANCEL);
}

// Under the start-up guard the program ends after its box with the exit code
// of that box (a file that cannot be read: EXIT_DAMAGED, no longer 0):
// observed in a child process that runs SfxMain.
TEST_F(FatalTest, StartupGuardEndsProcessWithTheCodeOfItsBox) {
  // The child exits 0 only when SfxMain returns EXIT_DAMAGED after exactly one box, and 3
  // otherwise.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char tail[] = "";
    _exit(SfxMain(nullptr, tail) == EXIT_DAMAGED && PosixTranscript().size() == 1 ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child ended by a signal instead of an exit fails here.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(FatalTest, CommandLineCut) {
  struct Case {
    const char* line;
    const char* tail;
  } cases[] = {
      {"\"C:\\dl\\setup.exe\"", ""},
      {"\"C:\\my files\\setup.exe\" -auto", " -auto"},
      {"setup.exe -auto C:\\x", "-auto C:\\x"},
      {"setup.exe", ""},
      {"\"unterminated -auto", ""},
      {"", ""},
  };
  // A quoted name ends at its closing quote and the rest is kept, leading space included. An
  // unquoted name ends at the first space, which is dropped. An unterminated quote leaves an empty
  // tail.
  for (const Case& c : cases) EXPECT_STREQ(CutProgramName(c.line), c.tail) << c.line;
}

}  // namespace

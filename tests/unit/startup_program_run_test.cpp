// The program run after extraction: how it is started, and what its start
// or its end makes of the exit code. A program that needs an administrator
// is refused by CreateProcess (740) and goes through the shell with the same
// folder and arguments; a declined prompt is the user's cancel.
#include <string>
#include <vector>

#include "services/fatal.h"
#include "startup/delivery.h"
#include "startup_fixture.h"

namespace {

const char kFolder[] = "C:\\Out Here";
const char kNotStarted[] = "Cannot start setup.exe /a";

class ProgramRunTest : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    lstrcpyA(state.unzipFolder, kFolder);
    lstrcpyA(state.runCommand, "setup.exe /a");
    state.passedArgs = "/quiet \"two words\"";
  }
};

TEST_F(ProgramRunTest, StartsAndPassesTheCodeOnOrFallsBackOnTheShell) {
  const std::string direct =
      "run | C:\\Out Here\\setup.exe | \"C:\\Out Here\\setup.exe\" /a /quiet \"two words\" | C:\\Out Here";
  const std::string shell = "elevated | C:\\Out Here\\setup.exe | /a /quiet \"two words\" | C:\\Out Here | ";
  struct Case {
    const char* what;
    DWORD directError, elevatedError;
    BOOL silent;
    std::vector<std::string> starts;
    int code;
    bool box;  // "Cannot start ..."
  } cases[] = {
      {"started", 0, 0, FALSE, {direct}, 3010, false},
      {"needs an administrator", ERROR_ELEVATION_REQUIRED, 0, FALSE, {direct, shell + "shown"}, 3010, false},
      {"needs an administrator, silent", ERROR_ELEVATION_REQUIRED, 0, TRUE, {direct, shell + "silent"}, 3010, false},
      {"prompt declined",
       ERROR_ELEVATION_REQUIRED,
       ERROR_CANCELLED,
       FALSE,
       {direct, shell + "shown"},
       EXIT_CANCELLED,
       false},
      {"prompt declined, silent",
       ERROR_ELEVATION_REQUIRED,
       ERROR_CANCELLED,
       TRUE,
       {direct, shell + "silent"},
       EXIT_CANCELLED,
       false},
      {"the shell fails too", ERROR_ELEVATION_REQUIRED, 5, FALSE, {direct, shell + "shown"}, EXIT_NOT_STARTED, true},
      {"not found: no second try", 2, 0, FALSE, {direct}, EXIT_NOT_STARTED, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PosixResetPlatform();
    PosixSetProgramStart(c.directError, c.elevatedError, 3010);
    state.silent = c.silent;
    state.exitCode = EXIT_DONE;
    RunProgramAfterExtraction();
    EXPECT_EQ(PosixProgramStarts(), c.starts);
    EXPECT_EQ(state.exitCode, c.code);
    if (c.box && !c.silent)
      ExpectSingleBox(kNotStarted, MB_ICONERROR | MB_OK);
    else
      EXPECT_TRUE(PosixTranscript().empty());
  }
}

// Through the shell, the program's own name is left out of its arguments,
// whichever program the line starts: msiexec and cmd.exe take theirs.
TEST_F(ProgramRunTest, TheShellGetsTheArgumentsWithoutTheProgram) {
  struct Case {
    const char* command;
    const char* passed;
    std::string application, parameters;
  } cases[] = {
      {"setup.exe", nullptr, "C:\\Out Here\\setup.exe", ""},
      {"\"my setup.exe\" /x \"a b\"", "-- c", "C:\\Out Here\\my setup.exe", "/x \"a b\" -- c"},
      {"product.msi /qn", nullptr, "C:\\Windows\\system32\\msiexec.exe", "/i \"C:\\Out Here\\product.msi\" /qn"},
      {"install.cmd", "plain", "C:\\Windows\\system32\\cmd.exe",
       "/d /v:off /c \"\"C:\\Out Here\\install.cmd\" plain\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    PosixResetPlatform();
    PosixSetProgramStart(ERROR_ELEVATION_REQUIRED, 0, 1641);
    lstrcpyA(state.runCommand, c.command);
    state.passedArgs = c.passed;
    RunProgramAfterExtraction();
    ASSERT_EQ(PosixProgramStarts().size(), 2u);
    EXPECT_EQ(PosixProgramStarts()[1],
              "elevated | " + c.application + " | " + c.parameters + " | " + kFolder + " | shown");
    EXPECT_EQ(state.exitCode, 1641);
  }
}

}  // namespace

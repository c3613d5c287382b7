// The headless Unzip command and password dialog that the native runner
// plays: the folder checks, the password as the dialog would keep it, and
// the report of the run.
#include "extract_fixture.h"
#include "ui/headless/headless_dialog.h"
#include "ui/ui.h"

namespace {

class HeadlessTest : public ExtractTest {
 protected:
  void TearDown() override {
    HeadlessSetPassword(nullptr);
    if (state.password) GlobalFree(state.password);
    ExtractTest::TearDown();
  }
};

TEST_F(HeadlessTest, PasswordAsTheDialogKeepsIt) {
  EXPECT_TRUE(AskPassword(nullptr));  // no encrypted entry announced: no dialog
  state.entryEncrypted = TRUE;
  EXPECT_FALSE(AskPassword(nullptr));  // nothing typed: Cancel
  HeadlessSetPassword("");
  EXPECT_FALSE(AskPassword(nullptr));  // OK on an empty field does nothing
  HeadlessSetPassword(std::string(300, 'p').c_str());
  EXPECT_TRUE(AskPassword(nullptr));
  EXPECT_EQ(std::string(state.password), std::string(254, 'p'));
  HeadlessSetPassword("second");
  EXPECT_TRUE(AskPassword(nullptr));  // replaces the first
  EXPECT_STREQ(state.password, "second");
  HeadlessSetPassword(nullptr);
  EXPECT_FALSE(AskPassword(nullptr));  // Cancel keeps the password confirmed before
  EXPECT_STREQ(state.password, "second");
}

TEST_F(HeadlessTest, FoldersThatAreRefusedStartNoRun) {
  OpenArchive(BuildZip({Stored("a.txt", "a")}).bytes);
  PosixSetCodePage(932);
  struct Case {
    const char* field;
    const char* text;
  } cases[] = {
      {"", "No folder specified."},
      {"D:\\\x83\x5C",
       "The selected folder contains unsupported\ncharacters, please choose a "
       "different folder."},
  };
  for (const Case& c : cases) {
    PosixResetBoxes();
    HeadlessUnzipOptions options;
    options.folder = c.field;
    HeadlessUnzipResult result = HeadlessUnzip(options);
    EXPECT_EQ(result.runResult, -1);
    ASSERT_EQ(PosixTranscript().size(), 1u);
    EXPECT_EQ(PosixTranscript()[0].text, c.text);
    EXPECT_EQ(PosixTranscript()[0].type, (UINT)(MB_ICONERROR | MB_OK));
  }
  EXPECT_FALSE(std::filesystem::exists(Host("out")));
}

TEST_F(HeadlessTest, ReportOfTheRun) {
  OpenArchive(BuildZip({Stored("a.txt", "a"), Stored("b.txt", "b")}).bytes);
  state.filesExtracted = 7;  // reset by the command before the run
  HeadlessUnzipResult result = HeadlessUnzip(HeadlessUnzipOptions());
  EXPECT_EQ(result.runResult, 0);
  EXPECT_EQ(result.status, "2 file(s) unzipped successfully");
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"2 file(s) unzipped successfully"});
  // A second Unzip in auto mode: no box; Cancel at the question aborts.
  PosixResetBoxes();
  state.autoMode = TRUE;
  PosixScriptAnswer(IDCANCEL);
  result = HeadlessUnzip(HeadlessUnzipOptions());
  EXPECT_EQ(result.runResult, 1);
  EXPECT_EQ(result.status, "Unzip Aborted");
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"File D:\\out\\a.txt already exists.  Overwrite file?"});
  // The check box replaces without asking.
  PosixResetBoxes();
  HeadlessUnzipOptions overwrite;
  overwrite.overwrite = true;
  EXPECT_EQ(HeadlessUnzip(overwrite).runResult, 0);
  EXPECT_TRUE(PosixTranscript().empty());
}

}  // namespace

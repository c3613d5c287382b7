// The header text block: five strings into their fields, bounded.
#include <string.h>

#include "services/fatal.h"
#include "startup/header_text.h"
#include "startup_fixture.h"

namespace {

class HeaderTextTest : public StartupTest {
 protected:
  void TearDown() override {
    if (state.startupMessage) LocalFree(state.startupMessage);
    state.startupMessage = nullptr;
    StartupTest::TearDown();
  }
  // Builds a file whose header block holds exactly block, and reads it.
  GuardResult Read(const std::string& block, uint32_t flags = SFX_CAPTION) {
    FakeSfx sfx;
    sfx.flags = flags;
    sfx.strings = {block};
    std::string file = sfx.Build();
    // The fake writes a NUL after each string: drop it to get block exactly.
    file.erase(FakeSfx::kStubSize + block.size(), 1);
    PutLe32(&file, FakeSfx::kConfigOffset + SFXCFG_ARCHIVE_START, sfx.archiveStart - 1);
    InstallAndOpen(file);
    return RunUnderStartupGuard([] { ReadHeaderText(); });
  }
  static std::string Strings(std::initializer_list<std::string> strings) {
    std::string block;
    for (const std::string& s : strings) block += s + '\0';
    return block;
  }
};

TEST_F(HeaderTextTest, FiveStringsGoToTheirFields) {
  ASSERT_FALSE(Read(Strings({"C:\\out", "unused", "Welcome", "My Setup", "Built by me"})).aborted);
  EXPECT_STREQ(state.unzipFolder, "C:\\out");
  ASSERT_NE(state.startupMessage, nullptr);
  EXPECT_STREQ(state.startupMessage, "Welcome");
  EXPECT_STREQ(state.captionText, "My Setup");
  EXPECT_STREQ(state.infoText, "Built by me");
  EXPECT_TRUE(PosixTranscript().empty());
}

TEST_F(HeaderTextTest, CaptionOnlyWithTheCaptionBit) {
  ASSERT_FALSE(Read(Strings({"", "", "", "My Setup", "info"}), 0).aborted);
  EXPECT_STREQ(state.captionText, "");
  EXPECT_STREQ(state.infoText, "info");  // string 4 was stepped over all the same
  EXPECT_EQ(state.startupMessage, nullptr);
}

TEST_F(HeaderTextTest, NoBlockAtOffsetZero) {
  FakeSfx sfx;
  sfx.withHeaderText = false;
  InstallAndOpen(sfx.Build());
  int reads = PosixCallCount(PosixCall::Read);
  ASSERT_FALSE(RunUnderStartupGuard([] { ReadHeaderText(); }).aborted);
  EXPECT_EQ(PosixCallCount(PosixCall::Read), reads);
  EXPECT_STREQ(state.unzipFolder, "");
  EXPECT_STREQ(state.captionText, "");
  EXPECT_STREQ(state.infoText, "");
  EXPECT_EQ(state.startupMessage, nullptr);
}

TEST_F(HeaderTextTest, MissingStringsAreEmpty) {
  for (const std::string& block : {Strings({"C:\\out", "x"}), std::string("C:\\out"), std::string()}) {
    SCOPED_TRACE(block.size());
    strcpy(state.captionText, "old");
    strcpy(state.infoText, "old");
    ASSERT_FALSE(Read(block).aborted);
    EXPECT_STREQ(state.unzipFolder, block.empty() ? "" : "C:\\out");
    EXPECT_EQ(state.startupMessage, nullptr);
    EXPECT_STREQ(state.captionText, "");
    EXPECT_STREQ(state.infoText, "");
    ReleaseWorkBuffers();
  }
}

TEST_F(HeaderTextTest, OverlongStringsAreCutAndTheRestStillFound) {
  std::string folder(300, 'f'), message(600, 'm'), caption(100, 'c'), info(700, 'i');
  // Together beyond the block limit: shorten the info text so that all five fit.
  info.resize(HEADER_TEXT_LIMIT - (300 + 2 + 600 + 100 + 5));
  ASSERT_FALSE(Read(Strings({folder, "", message, caption, info})).aborted);
  EXPECT_EQ(std::string(state.unzipFolder), folder.substr(0, FOLDER_SIZE - 1));
  EXPECT_EQ(std::string(state.startupMessage), message.substr(0, STARTUP_MESSAGE_SIZE - 1));
  EXPECT_EQ(std::string(state.captionText), caption.substr(0, CAPTION_SIZE - 1));
  EXPECT_EQ(std::string(state.infoText), info);

  ReleaseWorkBuffers();
  LocalFree(state.startupMessage);
  state.startupMessage = nullptr;
  std::string longInfo(INFO_SIZE + 100, 'i');
  ASSERT_FALSE(Read(Strings({"", "", "", "", longInfo})).aborted);
  EXPECT_EQ(std::string(state.infoText), longInfo.substr(0, INFO_SIZE - 1));
}

TEST_F(HeaderTextTest, BlockBeyondItsLimitIsReadOnlyToTheLimit) {
  // A first string of 2000 characters: the read stops at 1256 bytes, the
  // string is cut to the folder field, and the later strings are missing.
  std::string block = Strings({std::string(2000, 'f'), "", "message", "caption", "info"});
  ASSERT_FALSE(Read(block).aborted);
  EXPECT_EQ(strlen(state.unzipFolder), (size_t)FOLDER_SIZE - 1);
  EXPECT_EQ(state.startupMessage, nullptr);
  EXPECT_STREQ(state.infoText, "");

  // A block that fills the limit without a final NUL still ends its string.
  ReleaseWorkBuffers();
  std::string full = Strings({"", "", "", ""}) + std::string(HEADER_TEXT_LIMIT - 4, 'i');
  ASSERT_FALSE(Read(full).aborted);
  EXPECT_EQ(std::string(state.infoText), std::string(INFO_SIZE - 1, 'i'));
}

TEST_F(HeaderTextTest, FailuresAreHeaderCorrupt) {
  std::string block = Strings({"C:\\out", "", "Welcome", "", ""});
  struct Case {
    PosixCall call;
    long result;
    const char* what;
  } cases[] = {
      {PosixCall::Seek, -1, "seek"},
      {PosixCall::Read, 5, "short read"},
      {PosixCall::Read, -1, "failed read"},
      {PosixCall::Alloc, -1, "no memory for the start-up message"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PosixResetBoxes();
    FakeSfx sfx;
    sfx.strings = {block};
    InstallAndOpen(sfx.Build());
    PosixInjectFault(c.call, 1, c.result);
    GuardResult r = RunUnderStartupGuard([] { ReadHeaderText(); });
    EXPECT_TRUE(r.aborted);
    ExpectSingleBox(kHeaderCorruptText, MB_ICONERROR | MB_OK);
    PosixClearFaults();
    ReleaseWorkBuffers();
  }
}

TEST_F(HeaderTextTest, BlockEndingBeforeItBeginsIsHeaderCorrupt) {
  FakeSfx sfx;
  std::string file = sfx.Build();
  PutLe32(&file, FakeSfx::kConfigOffset + SFXCFG_ARCHIVE_START, FakeSfx::kStubSize - 1);
  InstallAndOpen(file);
  EXPECT_TRUE(RunUnderStartupGuard([] { ReadHeaderText(); }).aborted);
  ExpectSingleBox(kHeaderCorruptText, MB_ICONERROR | MB_OK);
}

}  // namespace

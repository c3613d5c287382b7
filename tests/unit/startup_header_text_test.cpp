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
  EXPECT_EQ(std::string(state.unzipFolder), folder.substr(0, HEADER_FOLDER_LIMIT));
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
  EXPECT_EQ(strlen(state.unzipFolder), (size_t)HEADER_FOLDER_LIMIT);
  EXPECT_EQ(state.startupMessage, nullptr);
  EXPECT_STREQ(state.infoText, "");

  // A block that fills the limit without a final NUL still ends its string.
  ReleaseWorkBuffers();
  std::string full = Strings({"", "", "", ""}) + std::string(HEADER_TEXT_LIMIT - 4, 'i');
  ASSERT_FALSE(Read(full).aborted);
  EXPECT_EQ(std::string(state.infoText), std::string(INFO_SIZE - 1, 'i'));
}

// Texts the builder marked as UTF-8 show in the process code page: as
// stored where it is UTF-8, converted into the legacy one elsewhere (what it
// lacks as '_'). Unmarked texts, from files built before the mark, are in
// the legacy code page: as stored there, converted into UTF-8 where the
// process code page is UTF-8.
TEST_F(HeaderTextTest, TextsInTheProcessCodePage) {
  const std::string cyrillicUtf8 = "\xD0\x9F\xD1\x80\xD0\xB8";  // При
  const std::string cyrillic1251 = "\xCF\xF0\xE8";
  struct Case {
    UINT legacy;
    bool utf8Process;
    bool marked;
    std::string stored;
    std::string shown;
  } cases[] = {
      {1251, false, true, cyrillicUtf8, cyrillic1251},
      {1252, false, true, cyrillicUtf8, "___"},
      {1252, false, true, "caf\xC3\xA9", "caf\xE9"},
      {1251, true, true, cyrillicUtf8, cyrillicUtf8},
      {932, true, true, "\xE6\x97\xA5\xF0\x9F\x98\x80", "\xE6\x97\xA5\xF0\x9F\x98\x80"},
      {1252, true, true,
       "a\xFF"
       "b",
       "a_b"},  // not UTF-8
      {1251, true, false, cyrillic1251, cyrillicUtf8},
      {932, true, false, "\x93\xFA\x96{", "\xE6\x97\xA5\xE6\x9C\xAC"},
      {1251, false, false, cyrillic1251, cyrillic1251},
      {1252, false, false, cyrillicUtf8, cyrillicUtf8},  // bytes as given, as always
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.legacy) + (c.utf8Process ? " UTF-8" : "") + (c.marked ? " marked " : " ") + c.stored);
    PosixSetCodePage(c.legacy);
    PosixSetUtf8Process(c.utf8Process);
    std::string folder = "C:\\" + c.stored;
    ASSERT_FALSE(Read(Strings({folder, "", c.stored, c.stored, c.stored}),
                      SFX_CAPTION | (c.marked ? (uint32_t)SFX_TEXTS_UTF8 : 0u))
                     .aborted);
    EXPECT_EQ(std::string(state.unzipFolder), "C:\\" + c.shown);
    ASSERT_NE(state.startupMessage, nullptr);
    EXPECT_EQ(std::string(state.startupMessage), c.shown);
    EXPECT_EQ(std::string(state.captionText), c.shown);
    EXPECT_EQ(std::string(state.infoText), c.shown);
    ReleaseWorkBuffers();
    LocalFree(state.startupMessage);
    state.startupMessage = nullptr;
  }
}

// A legacy text that grows as it turns into UTF-8 is cut on a whole
// character where its field ends.
TEST_F(HeaderTextTest, TextsGrowingIntoUtf8AreCutOnAWholeCharacter) {
  PosixSetCodePage(1251);
  PosixSetUtf8Process(true);
  ASSERT_FALSE(Read(Strings({"", "", "", std::string(50, '\xCF'), ""})).aborted);
  std::string expected;
  for (int i = 0; i < (CAPTION_SIZE - 1) / 2; i++) expected += "\xD0\x9F";
  EXPECT_EQ(std::string(state.captionText), expected);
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

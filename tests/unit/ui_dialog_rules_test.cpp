// The main dialog's and the meter's decisions: which file name the prompt
// spells out, when the meter waits for the delay timer, what the tick
// decides, and how far the bar is filled.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "ui/dialog_rules.h"

namespace {

TEST(DialogRules, PromptNamesFilesUpToTwentyFourCharacters) {
  EXPECT_TRUE(PromptNamesFile(""));
  EXPECT_TRUE(PromptNamesFile(std::string(24, 'a').c_str()));
  EXPECT_FALSE(PromptNamesFile(std::string(25, 'a').c_str()));
  EXPECT_FALSE(PromptNamesFile(std::string(260, 'a').c_str()));
}

TEST(DialogRules, MeterWaitsForTheTimerOnlyForSmallUnspannedArchives) {
  struct {
    uint32_t endRecordOffset, flags;
    bool waits;
  } cases[] = {
      {0, 0, true},
      {0x7FFFF, 0, true},
      {0x80000, 0, false},
      {0x7FFFF, SFX_SPANNED, false},
      {0x7FFFF, SFX_AUTO | SFX_PASSWORD, true},
      // Compared as a signed value: an offset with the top bit set is below.
      {0x80000000u, 0, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MeterWaitsForTimer(c.endRecordOffset, c.flags), c.waits)
        << std::hex << c.endRecordOffset << " flags " << c.flags;
}

TEST(DialogRules, TheTickShowsTheMeterBelowAThirdOfARunStillGoing) {
  EXPECT_TRUE(TimerShowsMeter(true, 0, 300));
  EXPECT_TRUE(TimerShowsMeter(true, 99, 300));
  EXPECT_FALSE(TimerShowsMeter(true, 100, 300));
  EXPECT_FALSE(TimerShowsMeter(false, 0, 300));                  // the run has ended
  EXPECT_FALSE(TimerShowsMeter(true, 0, 2));                     // a third of 2 is 0
  EXPECT_TRUE(TimerShowsMeter(true, 0x55555554u, 0xFFFFFFFFu));  // unsigned
  EXPECT_FALSE(TimerShowsMeter(true, 0x55555555u, 0xFFFFFFFFu));
  // 64-bit counts and totals: 2 GiB of 6 GiB is a third, not less.
  EXPECT_TRUE(TimerShowsMeter(true, (2ull << 30) - 1, 6ull << 30));
  EXPECT_FALSE(TimerShowsMeter(true, 2ull << 30, 6ull << 30));
  EXPECT_FALSE(TimerShowsMeter(true, 5ull << 30, 6ull << 30));  // not 5 GiB cut to 1 GiB
  EXPECT_TRUE(TimerShowsMeter(true, 0x5555555555555554ull, ~0ull));
  EXPECT_FALSE(TimerShowsMeter(true, 0x5555555555555555ull, ~0ull));
  EXPECT_FALSE(TimerShowsMeter(true, ~0ull, ~0ull));
}

TEST(DialogRules, FilledWidth) {
  EXPECT_EQ(MeterFilledWidth(300, 50, 100), 150);
  EXPECT_EQ(MeterFilledWidth(300, 0, 100), 0);
  EXPECT_EQ(MeterFilledWidth(300, 100, 100), 300);
  EXPECT_EQ(MeterFilledWidth(300, 150, 100), 450);  // past the range: all filled
  EXPECT_EQ(MeterFilledWidth(300, 7, 0), 0);        // range 0: nothing filled
  EXPECT_EQ(MeterFilledWidth(301, 1, 3), 100);      // truncated
  EXPECT_EQ(MeterFilledWidth(4000, 65535, 65535), 4000);
}

}  // namespace

// The companion's command line: the registered value cut after its first
// space, then this file's path in quotes; ".zip" for a spanned set of .ZIP
// volumes; the longest value and path fit whole.
TEST(DialogRules, CompanionCommandLine) {
  struct Case {
    const char* value;
    const char* exePath;
    bool zipVolumes;
    const char* command;
  } cases[] = {
      {"C:\\PROGRA~1\\TOOL\\TOOL.EXE \"%1\"", "C:\\TEMP\\SETUP.EXE", false,
       "C:\\PROGRA~1\\TOOL\\TOOL.EXE \"C:\\TEMP\\SETUP.EXE\""},
      {"C:\\PROGRA~1\\TOOL\\TOOL.EXE \"%1\"", "C:\\TEMP\\SETUP.EXE", true,
       "C:\\PROGRA~1\\TOOL\\TOOL.EXE \"C:\\TEMP\\SETUP.zip\""},
      // A path with a blank is cut at it: only the part before it is kept.
      {"C:\\Program Files\\Tool\\tool.exe \"%1\"", "C:\\a.exe", false, "C:\\Program \"C:\\a.exe\""},
      // No space at all: the value is the program, the path follows it.
      {"C:\\TOOL.EXE", "C:\\x.exe", false, "C:\\TOOL.EXE \"C:\\x.exe\""},
      // A path too short to hold an extension keeps it as it is.
      {"T.EXE %1", "ab", true, "T.EXE \"ab\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    char command[COMPANION_COMMAND_SIZE] = {0};
    strcpy(command, c.value);
    BuildCompanionCommand(command, c.exePath, c.zipVolumes);
    EXPECT_STREQ(command, c.command);
  }
  // The longest value with no space and the longest path: all of both.
  char command[COMPANION_COMMAND_SIZE] = {0};
  std::string value(COMPANION_VALUE_LIMIT - 1, 'v'), path(260, 'p');
  strcpy(command, value.c_str());
  BuildCompanionCommand(command, path.c_str(), false);
  EXPECT_EQ(std::string(command), value + " \"" + path + "\"");
}

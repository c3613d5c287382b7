// The command line: the entry point's cut, "-info", AUTO and NOAUTO.
#include <string.h>

#include "startup/bounded_copy.h"
#include "startup/command_line.h"
#include "startup/entry.h"
#include "test_support.h"

namespace {

class CommandLineTest : public SfxTest {};

// From the whole command line, as the entry point receives it, to the
// options: the cut, then the parse.
TEST_F(CommandLineTest, OptionsFromTheWholeCommandLine) {
  struct Case {
    const char* line;
    BOOL autoBefore;  // the SFX_AUTO start value
    BOOL autoAfter;
    const char* folder;  // unzipFolder afterwards (it starts as "HDR")
  } cases[] = {
      {"setup.exe -auto C:\\out", FALSE, TRUE, "C:\\out"},
      {"\"C:\\dl\\setup.exe\" /Auto \"C:\\my files\\out\"", FALSE, TRUE, "C:\\my files\\out"},
      {"setup.exe -auto C:\\my folder  ", FALSE, TRUE, "C:\\my folder  "},
      {"setup.exe -NOAUTO", TRUE, FALSE, "HDR"},
      {"setup.exe /noauto C:\\x", TRUE, FALSE, "HDR"},
      {"\"C:\\dl\\setup.exe\"", TRUE, TRUE, "HDR"},
      {"\"C:\\dl\\setup.exe\" -auto", FALSE, TRUE, "HDR"},
      {"setup.exe -auto    ", FALSE, TRUE, "HDR"},
      {"setup.exe -auto \"\"", FALSE, TRUE, ""},
      {"setup.exe -auto \"C:\\x\" trailing", FALSE, TRUE, "C:\\x"},
      {"setup.exe -auto \"C:\\unclosed", FALSE, TRUE, "C:\\unclosed"},
      // The keyword is a prefix; the rest of the option word, upper-cased
      // with bit 5 cleared (':' becomes 0x1A), is the folder.
      {"setup.exe -automatic", FALSE, TRUE, "MATIC"},
      {"setup.exe -autoc:\\x", FALSE, TRUE, "C\x1a\\X"},
      // Only the first '-' or '/' counts.
      {"setup.exe C:/path -auto D:\\x", FALSE, FALSE, "HDR"},
      {"setup.exe x-y -auto", TRUE, TRUE, "HDR"},
      // Not a keyword, or too short to be one: nothing changes.
      {"setup.exe -aut", TRUE, TRUE, "HDR"},
      {"setup.exe -info", FALSE, FALSE, "HDR"},
      {"setup.exe -xyzzy", TRUE, TRUE, "HDR"},
      {"setup.exe", FALSE, FALSE, "HDR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    char line[300];
    strcpy(line, c.line);
    char* tail = (char*)CutProgramName(line);
    strcpy(state.unzipFolder, "HDR");
    state.autoMode = c.autoBefore;
    ParseCommandLine(tail);
    EXPECT_EQ(state.autoMode, c.autoAfter);
    EXPECT_STREQ(state.unzipFolder, c.folder);
  }
}

// The silent keyword, a word of its own in any case, and its words; the
// old keywords keep their meaning, and a word that merely begins like the
// new keyword is none.
TEST_F(CommandLineTest, SilentKeywordAndItsWords) {
  struct Case {
    const char* tail;
    BOOL silent;
    const char* folder;  // unzipFolder afterwards (it starts as "HDR")
    const char* passwordFile;
    const char* log;
  } cases[] = {
      {"-silent", TRUE, "HDR", nullptr, nullptr},
      {"/S C:\\out", TRUE, "C:\\out", nullptr, nullptr},
      {"/s \"C:\\my files\" -log C:\\l.txt", TRUE, "C:\\my files", nullptr, "C:\\l.txt"},
      {"-SILENT -password-file \"C:\\p w.txt\" D:\\x", TRUE, "D:\\x", "C:\\p w.txt", nullptr},
      {"-Silent -LOG", TRUE, "HDR", nullptr, nullptr},  // an option without its file: ignored
      {"-silently C:\\x", FALSE, "HDR", nullptr, nullptr},
      {"-sx", FALSE, "HDR", nullptr, nullptr},
      {"-auto -silent", FALSE, "-silent", nullptr, nullptr},  // AUTO's folder, as before
      {"C:\\x /S", TRUE, "HDR", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    char tail[300];
    strcpy(tail, c.tail);
    strcpy(state.unzipFolder, "HDR");
    state.silent = FALSE;
    state.passwordFileName = state.logName = nullptr;
    ParseCommandLine(tail);
    EXPECT_EQ(state.silent, c.silent);
    EXPECT_STREQ(state.unzipFolder, c.folder);
    EXPECT_STREQ(state.passwordFileName ? state.passwordFileName : "(none)",
                 c.passwordFile ? c.passwordFile : "(none)");
    EXPECT_STREQ(state.logName ? state.logName : "(none)", c.log ? c.log : "(none)");
  }
}

// The arguments passed on to the program follow the first word "--".
TEST_F(CommandLineTest, PassedArgumentsFollowTheSeparator) {
  struct Case {
    const char* tail;
    const char* kept;    // the tail afterwards
    const char* passed;  // null: no separator
  } cases[] = {
      {"-auto C:\\x -- /quiet \"a b\"", "-auto C:\\x", "/quiet \"a b\""},
      {"-- /q", "", "/q"},
      {"-silent   --", "-silent", ""},
      {"-auto C:\\x--y", "-auto C:\\x--y", nullptr},
      {"-auto C:\\x ---", "-auto C:\\x ---", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    char tail[100];
    strcpy(tail, c.tail);
    const char* passed = CutPassedArgs(tail);
    EXPECT_STREQ(tail, c.kept);
    EXPECT_STREQ(passed ? passed : "(none)", c.passed ? c.passed : "(none)");
  }
}

TEST_F(CommandLineTest, OptionWordIsUpperCasedInPlaceOnlyWhenLongEnough) {
  struct Case {
    const char* tail;
    const char* after;
  } cases[] = {
      {"-auto c:\\low", "-AUTO c:\\low"},  // up to the first space only
      {"/NoAuto x", "/NOAUTO x"},
      {"-aut", "-aut"},             // three characters: untouched
      {"ab -xyz1", "ab -XYZ\x11"},  // other characters bend too
  };
  for (const Case& c : cases) {
    char tail[64];
    strcpy(tail, c.tail);
    ParseCommandLine(tail);
    EXPECT_STREQ(tail, c.after) << c.tail;
  }
}

// A folder of any length Windows takes is taken whole: after -auto (quoted
// or not) and after -silent, 400 characters, or 100 Japanese characters
// (300 bytes in UTF-8), once cut at 260 bytes into another folder.
TEST_F(CommandLineTest, LongFolderArgumentIsTakenWhole) {
  std::string japanese;
  for (int i = 0; i < 100; i++) japanese += "\xE3\x81\x82";
  for (const std::string& folder : {"C:\\" + std::string(400, 'f'), "C:\\" + japanese}) {
    for (const char* keyword : {"-auto ", "-silent "}) {
      for (bool quoted : {false, true}) {
        std::string tail = keyword + (quoted ? "\"" + folder + "\"" : folder);
        std::vector<char> buffer(tail.begin(), tail.end());
        buffer.push_back(0);
        state.unzipFolder[0] = 0;
        ParseCommandLine(buffer.data());
        EXPECT_EQ(std::string(state.unzipFolder), folder) << tail.substr(0, 20) << quoted;
      }
    }
  }
}

// A folder longer than any Windows takes (a native command line can be) is
// refused with exit code 3, and nothing is taken.
TEST_F(CommandLineTest, FolderBeyondTheFieldIsRefused) {
  for (const char* keyword : {"-auto ", "-silent "}) {
    std::string tail = keyword + ("C:\\" + std::string(FOLDER_SIZE, 'f'));
    std::vector<char> buffer(tail.begin(), tail.end());
    buffer.push_back(0);
    state.unzipFolder[0] = 0;
    GuardResult r = RunUnderStartupGuard([&] { ParseCommandLine(buffer.data()); });
    EXPECT_TRUE(r.aborted) << keyword;
    EXPECT_EQ(state.exitCode, 3) << keyword;
    EXPECT_STREQ(state.unzipFolder, "") << keyword;
  }
}

TEST_F(CommandLineTest, CopyKeepsDoubleByteCharactersWhole) {
  // On code page 932, 0x82 0xA0 is one character: a folder with one is taken
  // whole, and a bounded copy leaves it out whole where it would straddle.
  PosixSetCodePage(932);
  std::string folder = "C:\\" + std::string(256, 'a') + "\x82\xa0" + "zz";
  std::string tail = "-auto " + folder;
  std::vector<char> buffer(tail.begin(), tail.end());
  buffer.push_back(0);
  ParseCommandLine(buffer.data());
  EXPECT_EQ(std::string(state.unzipFolder), folder);

  char small[4];
  CopyBounded(small, sizeof small,
              "a\x82\xa0"
              "b");
  EXPECT_STREQ(small, "a\x82\xa0");
  CopyBounded(small, sizeof small, "ab\x82\xa0");
  EXPECT_STREQ(small, "ab");
  CopyBounded(small, 1, "abc");
  EXPECT_STREQ(small, "");
}

TEST_F(CommandLineTest, InfoOptionAnywhereSameCase) {
  struct Case {
    const char* tail;
    bool info;
  } cases[] = {
      {"-info", true},  {" -info", true}, {"x-infox", true}, {"-auto \"C:\\my-info\\out\"", true},
      {"/info", false}, {"-INFO", false}, {"-inf", false},   {"- info", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(HasInfoOption(c.tail), c.info) << c.tail;
}

}  // namespace

// Long names and long paths: Windows' own limits (255 UTF-16 units a
// component, 32,767 a path), the \\?\ form, and long names shown shortened
// in the middle.
#include "extract/entry_names.h"
#include "extract/target_paths.h"
#include "extract_fixture.h"
#include "platform/extended_path.h"
#include "services/fatal.h"
#include "services/shown_names.h"

namespace {

const uint16_t kUtf8Flag = 0x800;
const char kNameTooLong[] =
    "Zip contains filenames longer than are allowed by\nWindows. Sorvex Self-Extractor cannot process this\nZip "
    "file.";

std::string Repeat(const std::string& text, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; i++) out += text;
  return out;
}

const std::string kJa = "\xE3\x81\x82";         // HIRAGANA A: one unit, three bytes
const std::string kEmoji = "\xF0\x9F\x98\x80";  // beyond the basic plane: two units, four bytes

// ---- The limits ------------------------------------------------------------------

TEST(NameLimitsTest, ComponentAndPathUnitsAtTheirEdges) {
  struct Case {
    std::string name;
    bool utf8;
    bool fits;
  } cases[] = {
      {std::string(255, 'a'), true, true},
      {std::string(256, 'a'), true, false},
      {"dir/" + std::string(255, 'a') + "/x", true, true},
      {"dir/" + std::string(256, 'a') + "/x", true, false},
      {std::string(256, 'a') + "/", true, false},  // a folder entry too
      {Repeat(kJa, 255), true, true},              // 765 bytes, 255 units
      {Repeat(kJa, 256), true, false},
      {Repeat(kEmoji, 127) + "a", true, true},  // 255 units
      {Repeat(kEmoji, 128), true, false},       // 256 units
      // A legacy code page: a byte is a character in 1252.
      {std::string(255, '\xE9'), false, true},
      {std::string(256, '\xE9'), false, false},
      // The whole path: 32,767 units (separators count), and one more.
      {Repeat(std::string(127, 'p') + "\\", 255) + std::string(127, 'q'), true, true},
      {Repeat(std::string(127, 'p') + "\\", 255) + std::string(128, 'q'), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.name.size()) + " bytes");
    EXPECT_EQ(NameFitsWindows(c.name.c_str(), c.utf8), c.fits);
  }
}

TEST(NameLimitsTest, DoubleByteCharacterIsOneUnit) {
  PosixSetCodePage(932);
  std::string name = Repeat("\x82\xA0", 255);  // hiragana a in 932: 510 bytes
  EXPECT_EQ(TextUnits(name.c_str(), name.size(), false), 255u);
  EXPECT_TRUE(NameFitsWindows(name.c_str(), false));
  name += "\x82\xA0";
  EXPECT_FALSE(NameFitsWindows(name.c_str(), false));
  PosixSetCodePage(1252);
}

// ---- Shortened in the middle -------------------------------------------------------

TEST(ShortenMiddleTest, BothEndsShowAndTheResultFits) {
  char out[16];
  ShortenMiddle(out, sizeof out, "short.txt");
  EXPECT_STREQ(out, "short.txt");
  std::string fifteen(15, 'x');
  ShortenMiddle(out, sizeof out, fifteen.c_str());
  EXPECT_EQ(std::string(out), fifteen);  // exactly fills the buffer
  ShortenMiddle(out, sizeof out, "C:\\folder\\deeper\\name.txt");
  EXPECT_STREQ(out, "C:\\fol...me.txt");
}

TEST(ShortenMiddleTest, NeverCutsACharacter) {
  PosixSetUtf8Process(true);
  std::string name = Repeat(kJa, 40) + ".txt";
  for (size_t size = 16; size < 48; size++) {
    std::vector<char> out(size);
    ShortenMiddle(out.data(), size, name.c_str());
    std::string shown = out.data();
    SCOPED_TRACE(size);
    EXPECT_LT(shown.size(), size);
    size_t dots = shown.find("...");
    ASSERT_NE(dots, std::string::npos);
    // Whole characters on both sides, the extension kept.
    EXPECT_EQ(dots % 3, 0u);
    EXPECT_EQ(shown.substr(0, dots), name.substr(0, dots));
    std::string tail = shown.substr(dots + 3);
    EXPECT_EQ(name.substr(name.size() - tail.size()), tail);
    EXPECT_EQ((tail.size() - 4) % 3, 0u);
    EXPECT_EQ(tail.substr(tail.size() - 4), ".txt");
  }
  PosixSetUtf8Process(false);
  PosixSetCodePage(932);
  std::string sjis = Repeat("\x82\xA0", 20);
  char out[12];
  ShortenMiddle(out, sizeof out, sjis.c_str());
  EXPECT_STREQ(out, "\x82\xA0\x82\xA0...\x82\xA0\x82\xA0");
  PosixSetCodePage(1252);
}

// ---- The \\?\ form ------------------------------------------------------------------

std::u16string Extended(const std::u16string& path, int size = 512) {
  std::vector<WCHAR> out(size);
  int units = ExtendedPathForm((const WCHAR*)path.c_str(), out.data(), size);
  if (units == 0) return u"<refused>";
  std::u16string result((const char16_t*)out.data());
  EXPECT_EQ(result.size(), (size_t)units);
  return result;
}

TEST(ExtendedPathTest, MadeAbsoluteAndClean) {
  struct Case {
    std::u16string path, extended;
  } cases[] = {
      {u"C:\\a\\b.txt", u"\\\\?\\C:\\a\\b.txt"},
      {u"c:/a//b/./c.txt", u"\\\\?\\c:\\a\\b\\c.txt"},
      {u"C:\\a\\x\\..\\b", u"\\\\?\\C:\\a\\b"},
      {u"C:\\..\\..\\a", u"\\\\?\\C:\\a"},  // never above the drive
      {u"C:\\a. \\b...\\c .txt. ", u"\\\\?\\C:\\a\\b\\c .txt"},
      {u"C:\\a\\", u"\\\\?\\C:\\a\\"},
      {u"C:\\", u"\\\\?\\C:\\"},
      {u"\\\\srv\\share\\out\\a.txt", u"\\\\?\\UNC\\srv\\share\\out\\a.txt"},
      {u"//srv/share/../../x", u"\\\\?\\UNC\\srv\\share\\x"},  // never above the share
      {u"\\\\?\\C:\\a.\\b", u"\\\\?\\C:\\a.\\b"},              // as it stands
      {u"\\\\.\\pipe\\x", u"\\\\.\\pipe\\x"},
      {u"a\\relative", u"<refused>"},
      {u"\\rooted", u"<refused>"},
      {u"C:drive-relative", u"<refused>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Extended(c.path), c.extended) << std::string(c.path.begin(), c.path.end());
  }
}

TEST(ExtendedPathTest, NothingWrittenPastTheBuffer) {
  std::u16string path = u"C:\\" + std::u16string(100, u'a');
  // "\\?\C:\" and 100 units: 107 and the NUL.
  EXPECT_EQ(Extended(path, 108).size(), 107u);
  EXPECT_EQ(Extended(path, 107), u"<refused>");
  EXPECT_EQ(Extended(u"\\\\?\\C:\\abc", 10), u"<refused>");
  EXPECT_EQ(Extended(u"\\\\?\\C:\\abc", 11), u"\\\\?\\C:\\abc");
}

// ---- Runs ----------------------------------------------------------------------------

class LongPathsTest : public ExtractTest {
 protected:
  void SetUp() override {
    ExtractTest::SetUp();
    PosixSetUtf8Process(true);
  }
  void TearDown() override {
    PosixSetUtf8Process(false);
    ExtractTest::TearDown();
  }
  static ZipEntry Marked(const std::string& name, const std::string& data) {
    ZipEntry e = Stored(name, data);
    e.flags = kUtf8Flag;
    return e;
  }
};

// A tree whose path passes 400 characters, with a component of 80 Japanese
// characters (240 bytes: the most a Linux file name holds is 255), and a
// 1,000-byte name: both land whole, where the name says.
TEST_F(LongPathsTest, DeepTreeAndLongNameLandWhole) {
  std::string deep =
      "node_modules/" + Repeat(kJa, 80) + "/" + std::string(150, 'b') + "/" + std::string(150, 'c') + "/index.js";
  std::string thousand = std::string(250, 'd') + "/" + std::string(250, 'e') + "/" + std::string(250, 'f') + "/" +
                         std::string(243, 'g') + ".txt";
  ASSERT_EQ(thousand.size(), 1000u);
  EXPECT_EQ(RunArchive({Marked(deep, "deep"), Marked(thousand, "long")}), 0);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
  EXPECT_EQ(ReadFile(Host("out/" + deep)), "deep");
  EXPECT_EQ(ReadFile(Host("out/" + thousand)), "long");
  EXPECT_EQ(state.filesExtracted, 2);
}

// 255 units in a component are taken; 256 are refused with the name box,
// before anything of the entry is written.
TEST_F(LongPathsTest, ComponentOf255IsTakenAnd256Refused) {
  std::string taken = "x/" + std::string(251, 'a') + ".txt";  // 255
  EXPECT_EQ(RunArchive({Marked(taken, "255")}), 0);
  EXPECT_EQ(ReadFile(Host("out/" + taken)), "255");

  std::string refused = "y/" + std::string(252, 'a') + ".txt";  // 256
  StartOver(BuildZip({Stored("first.txt", "1"), Marked(refused, "256")}).bytes);
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{kNameTooLong});
  EXPECT_EQ(ReadFile(Host("out/first.txt")), "1");
  EXPECT_FALSE(std::filesystem::exists(Host("out/y")));
}

// The folder and the name each within the limits, the two together beyond
// 32,767 units: refused with the path box (exit code 3), never cut.
TEST_F(LongPathsTest, JoinBeyondThePathLimitIsRefused) {
  std::string folder = "D:\\" + Repeat(std::string(200, 'f') + "\\", 162);  // 32,565 units
  strcpy(state.unzipFolder, folder.c_str());
  std::string name = std::string(200, 'n') + "/" + std::string(100, 'm');
  EXPECT_EQ(RunArchive({Stored(name, "x")}), 2);
  EXPECT_EQ(state.exitCode, EXIT_WRITE);
  ASSERT_EQ(BoxTexts().size(), 1u);
  const std::string text = BoxTexts()[0];
  EXPECT_EQ(text.rfind("The path for ", 0), 0u);
  EXPECT_NE(text.find("..."), std::string::npos);  // shortened in the middle
  EXPECT_NE(text.find(std::string(40, 'm') + " would be longer than Windows allows."), std::string::npos);
  EXPECT_LT(text.size(), (size_t)MESSAGE_SIZE);
}

// The overwrite question and the status line name a long file shortened in
// the middle: its start and its extension show.
TEST_F(LongPathsTest, OverwriteQuestionShowsBothEnds) {
  std::string name = std::string(150, 's') + "/" + std::string(200, 'z') + ".dat";
  std::filesystem::create_directories(Host("out/" + std::string(150, 's')));
  WriteFile(Host("out/" + name), "old");
  PosixScriptAnswer(IDNO);
  EXPECT_EQ(RunArchive({Stored(name, "new")}), 0);
  ASSERT_GE(BoxTexts().size(), 1u);
  const std::string question = BoxTexts()[0];
  EXPECT_EQ(question.rfind("File D:\\out\\sss", 0), 0u);
  EXPECT_NE(question.find("...zzz"), std::string::npos);
  EXPECT_NE(question.find("zzz.dat already exists."), std::string::npos);
  EXPECT_EQ(ReadFile(Host("out/" + name)), "old");
}

}  // namespace

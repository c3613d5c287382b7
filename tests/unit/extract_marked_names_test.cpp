// Entry names marked as UTF-8 (flag bit 11, or a Unicode Path extra field):
// the conversion into the ANSI code page, what becomes of characters the
// code page cannot show, and whole runs in single- and double-byte code
// pages; where the process code page is UTF-8, marked names as stored and
// unmarked ones from the legacy code page. The expected bytes are the code
// pages' own, written out here.
#include "extract/marked_names.h"
#include "extract_fixture.h"

namespace {

class MarkedNamesTest : public ExtractTest {};

const uint16_t kUtf8 = FLAG_UTF8_NAME;

ZipEntry Marked(const std::string& utf8Name, const std::string& data) {
  ZipEntry e = Stored(utf8Name, data);
  e.flags = kUtf8;
  return e;
}

TEST_F(MarkedNamesTest, ConversionIntoEachCodePage) {
  struct Case {
    UINT codePage;
    const char* utf8;
    const char* ansi;
    bool replaced;
  } cases[] = {
      {1252, "caf\xC3\xA9.txt", "caf\xE9.txt", false},
      {1252, "R\xC3\xA4ksm\xC3\xB6rg\xC3\xA5s/x", "R\xE4ksm\xF6rg\xE5s/x", false},
      {1252, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt", "___.txt", true},  // Japanese
      {1252, "\xD0\x9F\xD1\x80\xD0\xB8.txt", "___.txt", true},              // Cyrillic
      {1252,
       "a\xEF\xBC\x8F"
       "b",
       "a_b", true},  // fullwidth solidus, never '/'
      {1252,
       "a\xEF\xBC\xBC"
       "b\xEF\xBC\x9A"
       "c",
       "a_b_c", true},                                 // fullwidth '\' and ':'
      {1252, "\xEF\xBC\x8E\xEF\xBC\x8E", "__", true},  // fullwidth "..", never ".."
      {1252,
       "a\xFF"
       "b",
       "a_b", true},  // not UTF-8
      {1251, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.txt", "\xCF\xF0\xE8\xE2\xE5\xF2.txt", false},
      {1251, "caf\xC3\xA9", "caf_", true},
      {932, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt", "\x93\xFA\x96{\x8C\xEA.txt", false},
      {932, "\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF/x",
       "\x83"
       "f\x81[\x83^/x",
       false},                                            // trail bytes 'f', '[', '^'
      {932, "\xD0\x9F\xD1\x80", "\x84P\x84\x82", false},  // Cyrillic, double-byte here
      {932, "\xE3\x82\xBD.txt", "_.txt", true},           // katakana "so": trail byte '\'
      {932,
       "a\xE8\xA1\xA8"
       "b",
       "a_b", true},                                // "table": trail byte '\' too
      {932, "\xC2\xA5..\xC2\xA5x", "_.._x", true},  // yen sign, never '\'
      {932, "caf\xC3\xA9", "caf_", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.codePage) + " " + c.utf8);
    PosixSetCodePage(c.codePage);
    char out[TARGET_SIZE];
    EXPECT_EQ(ToProcessName(CP_UTF8, c.utf8, out) != FALSE, c.replaced);
    EXPECT_STREQ(out, c.ansi);
  }
}

// The longest name accepted, in characters that take more bytes in UTF-8
// than in any code page, fits: the result is never longer than the name.
TEST_F(MarkedNamesTest, ConvertedNameIsNeverLonger) {
  std::string utf8;
  while (utf8.size() + 3 <= MAX_NAME_LENGTH) utf8 += "\xE3\x83\x87";  // katakana "de", 2 bytes in 932
  utf8 += "ab";
  for (UINT codePage : {1252u, 932u}) {
    PosixSetCodePage(codePage);
    char out[TARGET_SIZE];
    ToProcessName(CP_UTF8, utf8.c_str(), out);
    EXPECT_LE(strlen(out), utf8.size());
    EXPECT_EQ(std::string(out).substr(strlen(out) - 2), "ab");
  }
}

// Whole runs: the file lands under its converted name, the final count of
// renamed names is kept, unmarked names keep their bytes.
TEST_F(MarkedNamesTest, MarkedNamesLandConvertedUnmarkedOnesAsStored) {
  PosixSetCodePage(1252);
  ZipEntry plain = Stored("caf\xC3\xA9-raw.txt", "r");  // UTF-8 bytes, not marked
  EXPECT_EQ(RunArchive({Marked("R\xC3\xA4ksm\xC3\xB6rg\xC3\xA5s/caf\xC3\xA9.txt", "a"),
                        Marked("\xE6\x97\xA5\xE6\x9C\xAC.txt", "b"), plain}),
            0);
  EXPECT_EQ(Tree(), (std::vector<std::string>{"out/", "out/R\xE4ksm\xF6rg\xE5s/", "out/R\xE4ksm\xF6rg\xE5s/caf\xE9.txt",
                                              "out/__.txt", "out/caf\xC3\xA9-raw.txt", "setup.exe"}));
  EXPECT_EQ(ReadFile(Host("out/__.txt")), "b");
  EXPECT_EQ(state.namesRenamed, 1);
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(MarkedNamesTest, JapaneseNamesInCodePage932) {
  PosixSetCodePage(932);
  ZipEntry folder = Marked("\xE6\x97\xA5\xE6\x9C\xAC/", "");
  EXPECT_EQ(RunArchive({folder, Marked("\xE6\x97\xA5\xE6\x9C\xAC/\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF.txt", "d"),
                        Marked("\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88.txt", "s")}),
            0);
  EXPECT_EQ(Tree(), (std::vector<std::string>{"out/", "out/_\x83t\x83g.txt", "out/\x93\xFA\x96{/",
                                              "out/\x93\xFA\x96{/\x83"
                                              "f\x81[\x83^.txt",
                                              "setup.exe"}));
  EXPECT_EQ(state.namesRenamed, 1);
}

// The converted name is the one messages show.
TEST_F(MarkedNamesTest, MessagesShowTheConvertedName) {
  PosixSetCodePage(1251);
  ZipEntry bad = Marked("\xD0\x9F\xD1\x80\xD0\xB8.txt", "data");
  bad.crc = 0x12345678;
  EXPECT_EQ(RunArchive({bad}), 2);
  ASSERT_EQ(BoxTexts().size(), 1u);
  EXPECT_NE(BoxTexts()[0].find("D:\\out\\\xCF\xF0\xE8.txt:"), std::string::npos) << BoxTexts()[0];
}

// The Unicode Path field counts only when its CRC-32 matches the name as
// stored and its version is 1; bit 11 makes the stored name itself UTF-8.
TEST_F(MarkedNamesTest, UnicodePathFieldIsTakenOnlyWhenItBelongsToTheName) {
  PosixSetCodePage(1252);
  const std::string utf8 = "caf\xC3\xA9.txt";
  struct Case {
    const char* label;
    std::string extra;
    const char* landed;
  } cases[] = {
      {"matching", UnicodePath("cafe.txt", utf8), "out/caf\xE9.txt"},
      {"after another field", Le16(0x5455) + Le16(5) + std::string("\1abcd") + UnicodePath("cafe.txt", utf8),
       "out/caf\xE9.txt"},
      {"CRC of another name", UnicodePath("other.txt", utf8), "out/cafe.txt"},
      {"version 2", UnicodePath("cafe.txt", utf8, 2), "out/cafe.txt"},
      {"cut short by the extra length", UnicodePath("cafe.txt", utf8).substr(0, 12), "out/cafe.txt"},
      {"NUL in its name", UnicodePath("cafe.txt", std::string("ca\0f.txt", 8)), "out/cafe.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ZipEntry e = Stored("cafe.txt", "payload");
    e.extra = c.extra;
    std::filesystem::remove_all(Host("out"));
    PosixResetBoxes();
    if (state.archiveFile) _lclose(state.archiveFile);
    EXPECT_EQ(RunArchive({e, Stored("next.txt", "n")}), 0);
    EXPECT_EQ(Tree(), (std::vector<std::string>{"out/", c.landed, "out/next.txt", "setup.exe"}));
    EXPECT_EQ(ReadFile(Host("out/next.txt")), "n");  // the walk went on after the extra field
  }
}

// A marked name with a NUL before its recorded end is refused like any other.
TEST_F(MarkedNamesTest, NulInsideAMarkedNameIsRefused) {
  EXPECT_EQ(RunArchive({Marked("first.txt", "1"), Marked(std::string("\xC3\xA9\0x.txt", 8), "2")}), 2);
  ASSERT_EQ(BoxTexts().size(), 1u);
  EXPECT_EQ(BoxTexts()[0].rfind("Zip contains a filename that could not be unzipped safely:\n", 0), 0u);
  EXPECT_EQ(Tree(), (std::vector<std::string>{"out/", "out/first.txt", "setup.exe"}));
}

// Where the process code page is UTF-8: marked names as stored, whatever
// the legacy code page; unmarked ones from it into UTF-8; bytes that are
// not UTF-8 become '_'.
TEST_F(MarkedNamesTest, ConversionInTheUtf8ProcessCodePage) {
  struct Case {
    UINT legacy;
    bool marked;
    const char* name;
    const char* landed;
    bool replaced;
  } cases[] = {
      {1252, true, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt", false},
      {1252, true, "\xD0\x9F\xD1\x80\xD0\xB8.txt", "\xD0\x9F\xD1\x80\xD0\xB8.txt", false},
      {1251, true, "caf\xC3\xA9/\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "caf\xC3\xA9/\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D",
       false},                                                             // Hebrew
      {932, true, "\xF0\x9F\x98\x80.txt", "\xF0\x9F\x98\x80.txt", false},  // emoji, outside the basic plane
      {932, true, "\xE3\x82\xBD.txt", "\xE3\x82\xBD.txt", false},          // katakana "so": no trail byte '\\' in UTF-8
      {932, true, "\xC2\xA5..\xC2\xA5x", "\xC2\xA5..\xC2\xA5x", false},    // yen sign stays one
      {1252, true,
       "a\xEF\xBC\x8F"
       "b\xEF\xBC\x9A"
       "c",
       "a\xEF\xBC\x8F"
       "b\xEF\xBC\x9A"
       "c",
       false},  // fullwidth '/' ':'
      {1252, true,
       "a\xFF"
       "b",
       "a_b", true},  // not UTF-8
      {1252, true,
       "a\xC0\xAF"
       "b",
       "a__b", true},  // an overlong '/'
      {1252, false, "caf\xE9.txt", "caf\xC3\xA9.txt", false},
      {1252, false, "\x80\xB9", "\xE2\x82\xAC\xC2\xB9", false},  // euro, superscript one
      {1251, false, "\xCF\xF0\xE8.txt", "\xD0\x9F\xD1\x80\xD0\xB8.txt", false},
      {932, false, "\x93\xFA\x96{\x8C\xEA.txt", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt", false},
      {932, false, "\x83\x5C.txt", "\xE3\x82\xBD.txt", false},  // katakana "so" whole
      {932, false, "\xB1", "\xEF\xBD\xB1", false},              // a half-width katakana: three bytes now
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.legacy) + (c.marked ? " marked " : " unmarked ") + c.name);
    PosixSetCodePage(c.legacy);
    PosixSetUtf8Process(true);
    char out[TARGET_SIZE];
    EXPECT_EQ(ToProcessName(c.marked ? (UINT)CP_UTF8 : c.legacy, c.name, out) != FALSE, c.replaced);
    EXPECT_STREQ(out, c.landed);
  }
}

// Whole runs in the UTF-8 process code page: the table's names land as
// stored, or converted from the legacy code page when unmarked, and no name
// counts as renamed.
TEST_F(MarkedNamesTest, NamesLandAsStoredInTheUtf8ProcessCodePage) {
  for (UINT legacy : {1252u, 1251u, 932u}) {
    SCOPED_TRACE(legacy);
    std::filesystem::remove_all(Host("out"));
    if (state.archiveFile) _lclose(state.archiveFile);
    PosixSetCodePage(legacy);
    PosixSetUtf8Process(true);
    ZipEntry unicodePath = Stored("cafe.txt", "u");
    unicodePath.extra = UnicodePath("cafe.txt", "\xE2\x82\xAC.txt");
    ZipEntry unmarked = Stored(legacy == 932 ? "\x83\x5C.txt" : "\xE9.txt", "e");
    EXPECT_EQ(RunArchive({Marked("\xE6\x97\xA5\xE6\x9C\xAC/\xD0\x9F\xD1\x80.txt", "a"),
                          Marked("\xF0\x9F\x98\x80\xD7\xA9.txt", "b"), unicodePath, unmarked}),
              0);
    std::string fromLegacy = legacy == 932 ? "\xE3\x82\xBD.txt" : legacy == 1251 ? "\xD0\xB9.txt" : "\xC3\xA9.txt";
    std::vector<std::string> expected = {"out/",
                                         "out/" + fromLegacy,
                                         "out/\xE2\x82\xAC.txt",
                                         "out/\xE6\x97\xA5\xE6\x9C\xAC/",
                                         "out/\xE6\x97\xA5\xE6\x9C\xAC/\xD0\x9F\xD1\x80.txt",
                                         "out/\xF0\x9F\x98\x80\xD7\xA9.txt",
                                         "setup.exe"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Tree(), expected);
    EXPECT_EQ(ReadFile(Host("out/\xF0\x9F\x98\x80\xD7\xA9.txt")), "b");
    EXPECT_EQ(state.namesRenamed, 0);
    EXPECT_TRUE(BoxTexts().empty());
  }
}

// An unmarked name may grow as it turns into UTF-8; one that no longer fits
// is refused with the name-too-long box, never cut.
TEST_F(MarkedNamesTest, UnmarkedNameTooLongInUtf8IsRefused) {
  PosixSetUtf8Process(true);
  std::string name(MAX_NAME_LENGTH, '\xE9');  // 131,070 bytes in UTF-8
  EXPECT_EQ(RunArchive({Stored("first.txt", "1"), Stored(name, "2")}), 2);
  ASSERT_EQ(BoxTexts().size(), 1u);
  EXPECT_EQ(BoxTexts()[0].rfind("Zip contains filenames longer than are allowed", 0), 0u) << BoxTexts()[0];
  EXPECT_EQ(Tree(), (std::vector<std::string>{"out/", "out/first.txt", "setup.exe"}));
}

// Marked names built to turn into separators, dots, drives or devices once
// the code page cannot show them: nothing appears outside the folder.
TEST_F(MarkedNamesTest, HostileMarkedNamesWriteNothingOutsideTheFolder) {
  const char* names[] = {
      "\xEF\xBC\x8E\xEF\xBC\x8E/x",                 // fullwidth ".." then '/'
      "..\xEF\xBC\x8F..\xEF\xBC\x8Fx",              // fullwidth solidus between ".."
      "\xC2\xA5..\xC2\xA5..\xC2\xA5x",              // yen sign: '\' by best fit in 932
      "\xE3\x82\xBD..\xE3\x82\xBD..\xE3\x82\xBDx",  // katakana "so": trail byte '\' in 932
      "\xEF\xBC\xA3\xEF\xBC\x9A\xEF\xBC\xBCx",      // fullwidth "C:\"
      "C\xEF\xBC\x9Ax",                             // 'C' and a fullwidth colon
      "\xEF\xBC\xA3\xEF\xBC\xAF\xEF\xBC\xAE",       // fullwidth "CON"
      "a\xEF\xBC\x8A\xEF\xBC\x9F",                  // fullwidth '*' and '?'
      "\xE2\x80\xA4\xE2\x80\xA4/x",                 // one-dot leaders
      "\xFF..\xFF/x",                               // not UTF-8
      "../x",                                       // plain, marked
  };
  for (UINT codePage : {1252u, 1251u, 932u, (UINT)CP_UTF8}) {
    for (const char* name : names) {
      SCOPED_TRACE(std::to_string(codePage) + " " + name);
      PosixSetCodePage(codePage == CP_UTF8 ? 932 : codePage);
      PosixSetUtf8Process(codePage == CP_UTF8);
      EXPECT_EQ(RunLeavingOutside(BuildZip({Marked(name, "payload")}).bytes), std::vector<std::string>{});
      // No separator, wildcard or drive came out of a character the code page lacks.
      for (const std::string& path : Tree()) EXPECT_EQ(path.find_first_of(":*?\\"), std::string::npos) << path;
    }
  }
}

}  // namespace

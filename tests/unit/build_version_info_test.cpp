// sorvex-build's version resource: --version-info's KEY=VALUE and dotted
// numbers, and the VS_VERSIONINFO block read and written as windres
// writes it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "damaged_copies.h"
#include "format/byte_order.h"
#include "io/build_error.h"
#include "pe/unicode_text.h"
#include "pe/version_info.h"

using testing::StartsWith;

namespace {

// What mingw-w64's windres writes for
//   1 VERSIONINFO FILEVERSION 1,2,0,0 PRODUCTVERSION 1,2,0,0
//     FILEFLAGSMASK 0x3f FILEFLAGS 0 FILEOS VOS_NT_WINDOWS32 FILETYPE VFT_APP
//   BLOCK "StringFileInfo" / BLOCK "040904b0"
//     VALUE "CompanyName", "Sorvex"
//     VALUE "FileVersion", "1.2"
//   BLOCK "VarFileInfo" / VALUE "Translation", 0x409, 1200
const char kWindresBefore[] =
    "\x34\x01\x34\x00\x00\x00\x56\x00\x53\x00\x5f\x00\x56\x00\x45\x00"
    "\x52\x00\x53\x00\x49\x00\x4f\x00\x4e\x00\x5f\x00\x49\x00\x4e\x00"
    "\x46\x00\x4f\x00\x00\x00\x00\x00\xbd\x04\xef\xfe\x00\x00\x01\x00"
    "\x02\x00\x01\x00\x00\x00\x00\x00\x02\x00\x01\x00\x00\x00\x00\x00"
    "\x3f\x00\x00\x00\x00\x00\x00\x00\x04\x00\x04\x00\x01\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x94\x00\x00\x00"
    "\x01\x00\x53\x00\x74\x00\x72\x00\x69\x00\x6e\x00\x67\x00\x46\x00"
    "\x69\x00\x6c\x00\x65\x00\x49\x00\x6e\x00\x66\x00\x6f\x00\x00\x00"
    "\x70\x00\x00\x00\x01\x00\x30\x00\x34\x00\x30\x00\x39\x00\x30\x00"
    "\x34\x00\x62\x00\x30\x00\x00\x00\x2e\x00\x07\x00\x01\x00\x43\x00"
    "\x6f\x00\x6d\x00\x70\x00\x61\x00\x6e\x00\x79\x00\x4e\x00\x61\x00"
    "\x6d\x00\x65\x00\x00\x00\x00\x00\x53\x00\x6f\x00\x72\x00\x76\x00"
    "\x65\x00\x78\x00\x00\x00\x00\x00\x28\x00\x04\x00\x01\x00\x46\x00"
    "\x69\x00\x6c\x00\x65\x00\x56\x00\x65\x00\x72\x00\x73\x00\x69\x00"
    "\x6f\x00\x6e\x00\x00\x00\x00\x00\x31\x00\x2e\x00\x32\x00\x00\x00"
    "\x44\x00\x00\x00\x01\x00\x56\x00\x61\x00\x72\x00\x46\x00\x69\x00"
    "\x6c\x00\x65\x00\x49\x00\x6e\x00\x66\x00\x6f\x00\x00\x00\x00\x00"
    "\x24\x00\x04\x00\x00\x00\x54\x00\x72\x00\x61\x00\x6e\x00\x73\x00"
    "\x6c\x00\x61\x00\x74\x00\x69\x00\x6f\x00\x6e\x00\x00\x00\x00\x00"
    "\x09\x04\xb0\x04";

// The same with FILEVERSION 2,1,0,7 and the strings
//     VALUE "CompanyName", "Example Ltd."
//     VALUE "FileVersion", "2.1.0.7"
//     VALUE "Comments", ""
const char kWindresAfter[] =
    "\x64\x01\x34\x00\x00\x00\x56\x00\x53\x00\x5f\x00\x56\x00\x45\x00"
    "\x52\x00\x53\x00\x49\x00\x4f\x00\x4e\x00\x5f\x00\x49\x00\x4e\x00"
    "\x46\x00\x4f\x00\x00\x00\x00\x00\xbd\x04\xef\xfe\x00\x00\x01\x00"
    "\x01\x00\x02\x00\x07\x00\x00\x00\x02\x00\x01\x00\x00\x00\x00\x00"
    "\x3f\x00\x00\x00\x00\x00\x00\x00\x04\x00\x04\x00\x01\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xc2\x00\x00\x00"
    "\x01\x00\x53\x00\x74\x00\x72\x00\x69\x00\x6e\x00\x67\x00\x46\x00"
    "\x69\x00\x6c\x00\x65\x00\x49\x00\x6e\x00\x66\x00\x6f\x00\x00\x00"
    "\x9e\x00\x00\x00\x01\x00\x30\x00\x34\x00\x30\x00\x39\x00\x30\x00"
    "\x34\x00\x62\x00\x30\x00\x00\x00\x3a\x00\x0d\x00\x01\x00\x43\x00"
    "\x6f\x00\x6d\x00\x70\x00\x61\x00\x6e\x00\x79\x00\x4e\x00\x61\x00"
    "\x6d\x00\x65\x00\x00\x00\x00\x00\x45\x00\x78\x00\x61\x00\x6d\x00"
    "\x70\x00\x6c\x00\x65\x00\x20\x00\x4c\x00\x74\x00\x64\x00\x2e\x00"
    "\x00\x00\x00\x00\x30\x00\x08\x00\x01\x00\x46\x00\x69\x00\x6c\x00"
    "\x65\x00\x56\x00\x65\x00\x72\x00\x73\x00\x69\x00\x6f\x00\x6e\x00"
    "\x00\x00\x00\x00\x32\x00\x2e\x00\x31\x00\x2e\x00\x30\x00\x2e\x00"
    "\x37\x00\x00\x00\x1a\x00\x01\x00\x01\x00\x43\x00\x6f\x00\x6d\x00"
    "\x6d\x00\x65\x00\x6e\x00\x74\x00\x73\x00\x00\x00\x00\x00\x00\x00"
    "\x44\x00\x00\x00\x01\x00\x56\x00\x61\x00\x72\x00\x46\x00\x69\x00"
    "\x6c\x00\x65\x00\x49\x00\x6e\x00\x66\x00\x6f\x00\x00\x00\x00\x00"
    "\x24\x00\x04\x00\x00\x00\x54\x00\x72\x00\x61\x00\x6e\x00\x73\x00"
    "\x6c\x00\x61\x00\x74\x00\x69\x00\x6f\x00\x6e\x00\x00\x00\x00\x00"
    "\x09\x04\xb0\x04";

std::string Before() { return std::string(kWindresBefore, sizeof kWindresBefore - 1); }
std::string After() { return std::string(kWindresAfter, sizeof kWindresAfter - 1); }

std::string Assignment(const std::string& argument) {
  try {
    VersionString v = ParseVersionAssignment(argument);
    return v.key + " = " + Utf16ToUtf8(v.value) + " (" + std::to_string(v.value.size()) + ")";
  } catch (const BuildError& e) {
    return std::string("error: ") + e.what();
  }
}

TEST(VersionInfoTest, AssignmentsAreCheckedAsTheCommandLineGivesThem) {
  const struct {
    std::string argument;
    std::string expected;
  } cases[] = {
      {"FileDescription=My Tool", "FileDescription = My Tool (7)"},
      {"Comments=a=b", "Comments = a=b (3)"},
      {"LegalCopyright=", "LegalCopyright =  (0)"},
      {"ProductName=Caf\xc3\xa9 \xe2\x82\xac", "ProductName = Caf\xc3\xa9 \xe2\x82\xac (6)"},
      {"ProductName=\xf0\x9f\x98\x80", "ProductName = \xf0\x9f\x98\x80 (2)"},  // a surrogate pair
      {"InternalName=" + std::string(255, 'x'), "InternalName = " + std::string(255, 'x') + " (255)"},
      {"ProductName", "error: --version-info takes KEY=VALUE, and \"ProductName\" has no '='"},
      {"=x", "error: --version-info \"=x\": the key before '=' is empty"},
      {"Productname=x",
       "error: --version-info: unknown key \"Productname\" (the keys are CompanyName, "
       "FileDescription, FileVersion, InternalName, LegalCopyright, OriginalFilename, ProductName, "
       "ProductVersion, Comments, LegalTrademarks)"},
      {"Bad\x01Key=x", "error: --version-info: unknown key \"Bad\\x01Key\" (the keys are"},
      {"InternalName=" + std::string(256, 'x'),
       "error: --version-info InternalName: the value is 256 characters long; at most 255 fit"},
      {"InternalName=" + std::string(127, 'x') + "\xf0\x9f\x98\x80\xf0\x9f\x98\x80" + std::string(125, 'x'),
       "error: --version-info InternalName: the value is 256 characters long; at most 255 fit"},
      {"Comments=tab\there", "error: --version-info Comments: the value holds a control character"},
      {"Comments=del\x7f", "error: --version-info Comments: the value holds a control character"},
      {"Comments=\xff", "error: --version-info Comments: the value is not valid UTF-8 (at byte 1)"},
      {"Comments=ab\xc3", "error: --version-info Comments: the value is not valid UTF-8 (at byte 3)"},
      {"Comments=\xc0\xaf", "error: --version-info Comments: the value is not valid UTF-8 (at byte 1)"},
      {"Comments=\xe0\x80\xaf", "error: --version-info Comments: the value is not valid UTF-8 (at byte 1)"},
      {"Comments=\xed\xa0\x80", "error: --version-info Comments: the value is not valid UTF-8 (at byte 1)"},
      {"Comments=\xf4\x90\x80\x80", "error: --version-info Comments: the value is not valid UTF-8 (at byte 1)"},
      {"Comments=a\xe2\x82", "error: --version-info Comments: the value is not valid UTF-8 (at byte 2)"},
      {"Comments=\x80", "error: --version-info Comments: the value is not valid UTF-8 (at byte 1)"},
  };
  for (const auto& c : cases) EXPECT_THAT(Assignment(c.argument), testing::StartsWith(c.expected)) << c.argument;
}

TEST(VersionInfoTest, DottedNumbersFillTheFixedHalves) {
  const struct {
    const char* text;
    bool numeric;
    uint32_t ms, ls;
  } cases[] = {
      {"2", true, 0x00020000, 0},
      {"2.1", true, 0x00020001, 0},
      {"2.1.3", true, 0x00020001, 0x00030000},
      {"2.1.0.7", true, 0x00020001, 0x00000007},
      {"65535.65535.65535.65535", true, 0xFFFFFFFF, 0xFFFFFFFF},
      {"00001.0", true, 0x00010000, 0},
      {"", false, 0, 0},
      {".", false, 0, 0},
      {"1.", false, 0, 0},
      {".1", false, 0, 0},
      {"1..2", false, 0, 0},
      {"1.2.3.4.5", false, 0, 0},
      {"65536", false, 0, 0},
      {"100000", false, 0, 0},
      {"000001", false, 0, 0},
      {"1.2 beta", false, 0, 0},
      {"-1", false, 0, 0},
      {"+1", false, 0, 0},
      {" 1", false, 0, 0},
      {"v1.2", false, 0, 0},
  };
  for (const auto& c : cases) {
    uint32_t ms = 0xDEAD, ls = 0xBEEF;
    EXPECT_EQ(ParseVersionNumbers(c.text, &ms, &ls), c.numeric) << c.text;
    if (c.numeric) {
      EXPECT_EQ(ms, c.ms) << c.text;
      EXPECT_EQ(ls, c.ls) << c.text;
    }
  }
  EXPECT_EQ(VersionNumbersText(0x00020001, 0x00000007), "2.1.0.7");
}

TEST(VersionInfoTest, ReadsWhatWindresWrites) {
  VersionInfo info = VersionInfo::Parse(Before(), "stub.exe");
  std::vector<std::pair<std::u16string, std::u16string>> strings = {{u"CompanyName", u"Sorvex"},
                                                                    {u"FileVersion", u"1.2"}};
  EXPECT_EQ(info.Strings(), strings);
  EXPECT_EQ(info.Fixed(FIXED_SIGNATURE), kFixedInfoSignature);
  EXPECT_EQ(info.Fixed(FIXED_FILE_VERSION_MS), 0x00010002u);
  EXPECT_EQ(info.Fixed(FIXED_PRODUCT_VERSION_LS), 0u);
  EXPECT_EQ(info.Serialize(), Before());
}

// Changed strings, a new one and new numbers give exactly what windres
// writes for the changed script.
TEST(VersionInfoTest, WritesWhatWindresWritesForTheChangedScript) {
  VersionInfo info = VersionInfo::Parse(Before(), "stub.exe");
  info.SetString(u"CompanyName", u"Example Ltd.", "stub.exe");
  info.SetString(u"FileVersion", u"2.1.0.7", "stub.exe");
  info.SetString(u"Comments", u"", "stub.exe");
  info.SetFixed(FIXED_FILE_VERSION_MS, 0x00020001);
  info.SetFixed(FIXED_FILE_VERSION_LS, 0x00000007);
  EXPECT_EQ(info.Serialize(), After());
}

std::string ParseProblem(std::string_view data) {
  try {
    VersionInfo::Parse(data, "stub.exe").Serialize();
  } catch (const BuildError& e) {
    return e.what();
  }
  return "";
}

TEST(VersionInfoTest, DamagedBlocksAreRefused) {
  const struct {
    const char* what;
    size_t at;  // a 16-bit field to overwrite, or a length to cut to (value npos)
    uint16_t value;
    const char* problem;
  } cases[] = {
      {"cut to 4 bytes", 4, 0xFFFF, "a block is cut short"},
      {"root shorter than its header", 0, 5, "a block's length runs past its parent"},
      {"root longer than the data", 0, 0x0135, "a block's length runs past its parent"},
      {"no fixed part", 2, 0, "no VS_FIXEDFILEINFO"},
      {"fixed part of another size", 2, 0x30, "no VS_FIXEDFILEINFO"},
      {"wrong signature", 40, 0x1234, "no VS_FIXEDFILEINFO"},
      {"a key without its terminator", 0, 0x0020, "a block's key has no terminator"},
      {"a string table past its parent", 0x5C, 0x0100, "a block's length runs past its parent"},
      {"a string past its table", 0x98, 0x0080, "a block's length runs past its parent"},
  };
  for (const auto& c : cases) {
    std::string data = Before();
    if (c.value == 0xFFFF)
      data.resize(c.at);
    else
      WriteLe16((uint8_t*)&data[c.at], c.value);
    data.shrink_to_fit();
    EXPECT_EQ(ParseProblem(data), std::string("stub.exe: damaged version resource: ") + c.problem) << c.what;
  }
}

// Every prefix and every single-bit change of the block either reads or is
// refused; none reads a byte outside it.
TEST(VersionInfoTest, CutAndFlippedBlocksStayInBounds) {
  ASSERT_EQ(ParseProblem(Before()), "");
  // Every cut is refused; a flipped bit may leave a block that reads.
  ForEachDamagedCopy(Before(), [](std::string_view copy, Damage what) {
    const std::string problem = ParseProblem(copy);
    if (what.cut || !problem.empty()) {
      EXPECT_THAT(problem, StartsWith("stub.exe: damaged version resource: ")) << what.Text();
    }
  });
}

TEST(VersionInfoTest, StringsNeedAStringTable) {
  // The root alone, its fixed part and no children.
  std::string data = Before().substr(0, 0x5C);
  WriteLe16((uint8_t*)&data[0], 0x5C);
  VersionInfo info = VersionInfo::Parse(data, "stub.exe");
  EXPECT_TRUE(info.Strings().empty());
  try {
    info.SetString(u"ProductName", u"x", "stub.exe");
    ADD_FAILURE() << "no string table, and yet a string was set";
  } catch (const BuildError& e) {
    EXPECT_STREQ(e.what(), "stub.exe: its version resource has no string table to put the strings in");
  }
}

}  // namespace

// The default Unzip To folder and the folder-name helpers.
#include <stdlib.h>

#include "extract/default_folder.h"
#include "extract_fixture.h"

namespace {

class DefaultFolderTest : public ExtractTest {
 protected:
  void SetUp() override {
    ExtractTest::SetUp();
    Save("TMP", &tmp_);
    Save("TEMP", &temp_);
    unsetenv("TMP");
    unsetenv("TEMP");
    PosixMapDrive('C', root_ + "/c");
    std::filesystem::create_directories(root_ + "/c/WINDOWS");
    PosixSetWindowsDirectory("C:\\WINDOWS");
  }
  void TearDown() override {
    Restore("TMP", tmp_);
    Restore("TEMP", temp_);
    ExtractTest::TearDown();
  }
  struct Saved {
    bool set = false;
    std::string value;
  };
  static void Save(const char* name, Saved* saved) {
    const char* v = getenv(name);
    saved->set = v != nullptr;
    saved->value = v ? v : "";
  }
  static void Restore(const char* name, const Saved& saved) {
    if (saved.set)
      setenv(name, saved.value.c_str(), 1);
    else
      unsetenv(name);
  }
  // The folder proposed, or "<none>" (the buffer then stays untouched).
  static std::string Proposed() {
    char folder[FOLDER_SIZE] = "<none>";
    BOOL found = DefaultUnzipFolder(folder);
    EXPECT_EQ(found, strcmp(folder, "<none>") != 0);
    return folder;
  }
  Saved tmp_, temp_;
};

TEST_F(DefaultFolderTest, EnvironmentCandidatesInOrder) {
  setenv("TMP", "C:\\WINDOWS\\TEMP\\", 1);
  EXPECT_EQ(Proposed(), "C:\\WINDOWS\\TEMP");
  setenv("TMP", "C:\\", 1);
  EXPECT_EQ(Proposed(), "C:\\");
  setenv("TMP", "", 1);
  setenv("TEMP", "D:\\tmp", 1);
  EXPECT_EQ(Proposed(), "D:\\tmp");
  setenv("TMP", "E:\\does\\not\\exist", 1);  // proposed all the same
  EXPECT_EQ(Proposed(), "E:\\does\\not\\exist");
  EXPECT_FALSE(std::filesystem::exists(root_ + "/c/WINDOWS/TEMP"));
}

TEST_F(DefaultFolderTest, WindowsTempIsCreatedWhenNoVariableIsUsable) {
  PosixSetCodePage(932);
  setenv("TMP", "C:\\\x83\x5C", 1);  // a double-byte character whose second byte is '\'
  setenv("TEMP", ("C:\\" + std::string(FOLDER_SIZE, 'x')).c_str(), 1);  // longer than any folder
  EXPECT_EQ(Proposed(), "C:\\WINDOWS\\TEMP");
  EXPECT_TRUE(std::filesystem::is_directory(root_ + "/c/WINDOWS/TEMP"));
  EXPECT_EQ(Proposed(), "C:\\WINDOWS\\TEMP");  // found the second time
}

// A TEMP of 300 characters (in UTF-8 too: 900 bytes), once passed over, is
// proposed whole: a folder buffer holds any path Windows takes.
TEST_F(DefaultFolderTest, LongTempIsProposedWhole) {
  std::string japanese;
  for (int i = 0; i < 300; i++) japanese += "\xE3\x81\x82";
  for (bool utf8 : {false, true}) {
    PosixSetUtf8Process(utf8);
    std::string temp = "C:\\" + (utf8 ? japanese : std::string(300, 'x'));
    unsetenv("TMP");
    setenv("TEMP", temp.c_str(), 1);
    EXPECT_EQ(Proposed(), temp) << utf8;
  }
  PosixSetUtf8Process(false);
}

// Where the process code page is UTF-8, a TEMP folder named outside the
// legacy code page comes as UTF-8, and is proposed as it is: no byte of a
// UTF-8 character is a separator.
TEST_F(DefaultFolderTest, TempNamedOutsideTheLegacyCodePageInUtf8Mode) {
  const std::string cyrillic = "C:\\\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";  // Привет
  const std::string japanese = "C:\\\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88";  // ソフト: trail byte '\' in 932
  for (UINT codePage : {1252u, 1251u, 932u}) {
    for (const std::string& temp : {cyrillic, japanese}) {
      SCOPED_TRACE(std::to_string(codePage) + " " + temp);
      PosixSetCodePage(codePage);
      PosixSetUtf8Process(true);
      setenv("TMP", temp.c_str(), 1);
      EXPECT_EQ(Proposed(), temp);
      EXPECT_FALSE(HasSlashInDbcsChar(temp.c_str()));
    }
  }
}

TEST_F(DefaultFolderTest, NoDefaultWhenTempIsAFileOrTheWindowsFolderIsTooLong) {
  WriteFile(root_ + "/c/WINDOWS/TEMP", "not a folder");
  EXPECT_EQ(Proposed(), "<none>");
  PosixSetWindowsDirectory("C:\\" + std::string(250, 'w'));
  EXPECT_EQ(Proposed(), "<none>");
}

TEST_F(DefaultFolderTest, SlashInDoubleByteCharacter) {
  struct Case {
    UINT codePage;
    const char* path;
    BOOL flagged;
  } cases[] = {
      {1252, "C:\\a/b\\\x83\x5C", FALSE},  // single-byte: slashes are slashes
      {932, "C:\\a/b\\c", FALSE},
      {932, "C:\\\x83\x5C", TRUE},
      {932, "C:\\\x83/", TRUE},
      {932, "C:\\\x83\x40\\x", FALSE},
      {932, "", FALSE},
  };
  for (const Case& c : cases) {
    PosixSetCodePage(c.codePage);
    EXPECT_EQ(HasSlashInDbcsChar(c.path), c.flagged) << c.codePage << " " << c.path;
  }
  EXPECT_FALSE(HasSlashInDbcsChar(nullptr));
}

TEST_F(DefaultFolderTest, TrailingBackslashAndCurrentFolder) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"C:\\Temp\\", "C:\\Temp"}, {"C:\\", "C:\\"}, {"\\\\", "\\\\"}, {"a\\", "a\\"}, {"ab\\", "ab"},
               {"a\\\\", "a\\\\"},         {"x", "x"}};
  for (const Case& c : cases) {
    char path[16];
    strcpy(path, c.in);
    TrimTrailingBackslash(path);
    EXPECT_STREQ(path, c.out) << c.in;
  }
  ASSERT_TRUE(SetCurrentDirectoryA("D:\\"));
  char folder[FOLDER_SIZE] = ".";
  EXPECT_STREQ(CurrentFolder(folder, FOLDER_SIZE), "D:\\");
  char small[3] = ".";
  EXPECT_STREQ(CurrentFolder(small, sizeof small), ".");  // does not fit: untouched
}

}  // namespace

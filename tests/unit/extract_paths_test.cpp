// Target paths, folders, hostile names and the path probes.
#include "extract/target_paths.h"
#include "extract_fixture.h"

namespace {

class PathsTest : public ExtractTest {
 protected:
  // Runs fn under a run guard; returns the abort code (0 when none).
  template <class Fn>
  int Guarded(Fn fn) {
    GuardResult r = RunUnderStartupGuard(fn);
    return r.aborted ? r.code : 0;
  }
};

const char kUnsafePrefix[] = "Zip contains a filename that could not be unzipped safely:\n";

TEST_F(PathsTest, TargetPathJoinsFolderAndName) {
  struct Case {
    const char* folder;
    const char* name;
    const char* target;
  } cases[] = {
      {"C:\\Temp", "docs/readme.txt", "C:\\Temp\\docs\\readme.txt"},
      {"C:\\Temp\\", "docs/readme.txt", "C:\\Temp\\docs\\readme.txt"},
      {"C:\\Temp/", "docs\\readme.txt", "C:\\Temp\\docs\\readme.txt"},
      {"C:\\Temp", "/abs/x.txt", "C:\\Temp\\abs\\x.txt"},
      {"\\\\srv\\share\\out", "a/b.txt", "\\\\srv\\share\\out\\a\\b.txt"},
  };
  for (const Case& c : cases) {
    strcpy(state.unzipFolder, c.folder);
    strcpy(state.targetPath, c.name);
    EXPECT_TRUE(BuildTargetPath());
    EXPECT_STREQ(state.targetPath, c.target) << c.folder << " + " << c.name;
  }
}

// A 260-character folder and a 200-character name make 461 characters:
// joined whole, as Windows takes them (the \\?\ form goes past 260).
TEST_F(PathsTest, LongFolderAndNameJoinWhole) {
  std::string folder = "D:\\" + std::string(257, 'f');
  strcpy(state.unzipFolder, folder.c_str());
  std::string name(200, 'n');
  strcpy(state.targetPath, name.c_str());
  EXPECT_EQ(Guarded([] { BuildTargetPath(); }), 0);
  EXPECT_EQ(std::string(state.targetPath), folder + "\\" + name);
  EXPECT_TRUE(PosixTranscript().empty());
}

TEST_F(PathsTest, HostileNamesAreCleanedOrRefused) {
  struct Case {
    const char* name;
    const char* safe;  // null: refused
  } cases[] = {
      {"plain/file.txt", "plain\\file.txt"},
      {"../x", "x"},
      {"..\\x", "x"},
      {"a/../../x", "a\\x"},
      {"a/./b//c", "a\\b\\c"},
      {"/abs/x", "abs\\x"},
      {"\\\\srv\\share\\x", "srv\\share\\x"},
      {"C:x", "x"},
      {"C:\\x", "x"},
      {"c:/dir/", "dir\\"},
      {"../", ""},
      {".../ ./x", "x"},
      {"dir/sub/", "dir\\sub\\"},
      {"con.txt.bak", nullptr},
      {"a:b", "b"},  // a drive-relative name: the drive goes
      {"ab:c", nullptr},
      {"dir/a:stream", nullptr},
      {"*", nullptr},
      {"?", nullptr},
      {"a\"b", nullptr},
      {"a<b", nullptr},
      {"a|b", nullptr},
      {"tab\there", nullptr},
      {"CON", nullptr},
      {"dir/nul", nullptr},
      {"Aux.h", nullptr},
      {"com1", nullptr},
      {"LPT9.txt", nullptr},
      {"prn .txt", nullptr},
      {"conin$", nullptr},
      {"COM0", "COM0"},
      {"console.txt", "console.txt"},
      {"lpt", "lpt"},
      {"..", nullptr},
      {"a/..", nullptr},
      {"C:", nullptr},
      {"", nullptr},  // names no file: joined, it would name the folder itself
      {"\\\\?\\C:\\x", nullptr},
      {"\\\\.\\C:\\x", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PosixResetBoxes();
    strcpy(state.targetPath, c.name);
    int code = Guarded([] { MakeEntryNameSafe(state.targetPath, strlen(state.targetPath)); });
    if (c.safe) {
      EXPECT_EQ(code, 0);
      EXPECT_STREQ(state.targetPath, c.safe);
      EXPECT_TRUE(PosixTranscript().empty());
    } else {
      EXPECT_EQ(code, 2);
      ASSERT_EQ(PosixTranscript().size(), 1u);
      EXPECT_EQ(PosixTranscript()[0].text,
                std::string(kUnsafePrefix) + c.name + "\nSorvex Self-Extractor cannot process this Zip file.");
    }
  }
}

// Windows reads COM and LPT with a superscript one, two or three as ports
// too: in code page 1252 the superscript is one byte; where the process code
// page is UTF-8 it is two (0xC2 and the same byte), and refused the same.
// Fullwidth look-alikes of device names stay names.
TEST_F(PathsTest, SuperscriptPortNamesInBothCodePages) {
  struct Case {
    bool utf8;
    const char* name;
    bool refused;
  } cases[] = {
      {false, "COM\xB9.txt", true},
      {false, "lpt\xB3", true},
      {false, "COM\xC2\xB9.txt", false},
      {true, "COM\xC2\xB9.txt", true},
      {true, "lpt\xC2\xB2 .x", true},
      {true, "com\xC2\xB3", true},
      {true, "COM\xC2\xB4.txt", false},
      {true, "COM\xC2\xB9x.txt", false},
      {true,
       "COM\xC2"
       "1",
       false},
      {true, "\xEF\xBC\xA3\xEF\xBC\xAF\xEF\xBC\xAE", false},  // fullwidth CON
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.utf8 ? "UTF-8 " : "1252 ") + c.name);
    PosixResetBoxes();
    PosixSetUtf8Process(c.utf8);
    strcpy(state.targetPath, c.name);
    EXPECT_EQ(Guarded([] { MakeEntryNameSafe(state.targetPath, strlen(state.targetPath)); }), c.refused ? 2 : 0);
    if (!c.refused) {
      EXPECT_STREQ(state.targetPath, c.name);
    }
  }
}

// In a double-byte code page a trail byte may be '|' (0x7C): part of a
// character, not a pipe.
TEST_F(PathsTest, DoubleByteTrailBytesAreNotForbiddenCharacters) {
  PosixSetCodePage(932);
  strcpy(state.targetPath, "\x83\x7C.txt");
  EXPECT_EQ(Guarded([] { MakeEntryNameSafe(state.targetPath, 6); }), 0);
  EXPECT_STREQ(state.targetPath, "\x83\x7C.txt");
}

// A NUL inside the recorded name would cut it short: what follows would be
// lost, and a name that starts with one is empty, which names the Unzip To
// folder itself. Refused, whether in the middle or first.
TEST_F(PathsTest, NulBeforeTheRecordedEndIsRefused) {
  struct Case {
    std::string name;
    const char* shown;  // as the box shows it: up to the NUL
  } cases[] = {{std::string("\0x/y.txt", 8), ""}, {std::string("ab\0c.txt", 8), "ab"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    PosixResetBoxes();
    memcpy(state.targetPath, c.name.data(), c.name.size());
    state.targetPath[c.name.size()] = 0;
    size_t recorded = c.name.size();
    EXPECT_EQ(Guarded([recorded] { MakeEntryNameSafe(state.targetPath, recorded); }), 2);
    ASSERT_EQ(PosixTranscript().size(), 1u);
    EXPECT_EQ(PosixTranscript()[0].text,
              std::string(kUnsafePrefix) + c.shown + "\nSorvex Self-Extractor cannot process this Zip file.");
  }
}

// Through a whole run: the entry before is kept, nothing is made from the
// refused name (a name that starts with a NUL, or an empty one, once made
// the folder's own path inside the folder, or asked to overwrite it), and
// the walk stops there.
TEST_F(PathsTest, NamesThatNameNoFileStopTheRunBeforeAnythingIsMade) {
  const std::string names[] = {std::string("\0sub/x.txt", 10), ""};
  for (const std::string& name : names) {
    SCOPED_TRACE(name.size());
    StartOver(BuildZip({Stored("first.txt", "one"), Stored(name, "two"), Stored("after.txt", "three")}).bytes);
    EXPECT_EQ(Run(), 2);
    ASSERT_EQ(PosixTranscript().size(), 1u);
    EXPECT_EQ(PosixTranscript()[0].text.rfind(kUnsafePrefix, 0), 0u);
    EXPECT_EQ(Tree(), (std::vector<std::string>{"out/", "out/first.txt", "setup.exe"}));
  }
}

// Whole runs over hostile archives: nothing appears outside the Unzip To
// folder, whether the name is cleaned or refused.
TEST_F(PathsTest, HostileArchivesWriteNothingOutsideTheFolder) {
  const char* names[] = {"../x", "..\\x", "a/../../x", "/abs/x", "C:x",     "C:\\x",     "\\\\srv\\share\\x",
                         "a:b",  "*",     "?",         "CON",    "aux.txt", "../../up/", "..\\..\\"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(RunLeavingOutside(BuildZip({Stored(name, "payload")}).bytes), std::vector<std::string>{});
  }
}

TEST_F(PathsTest, FoldersAreCreatedBelowTheRootOnly) {
  strcpy(state.unzipFolder, "D:\\out");
  strcpy(state.targetPath, "D:\\out\\a\\b\\file.txt");
  EXPECT_EQ(Guarded([] { CreateParentFolders(); }), 0);
  EXPECT_TRUE(std::filesystem::is_directory(Host("out/a/b")));
  EXPECT_FALSE(std::filesystem::exists(Host("out/a/b/file.txt")));
  // A folder entry: every folder on its name.
  strcpy(state.targetPath, "empty\\x\\");
  EXPECT_EQ(Guarded([] { CreateParentFolders(); }), 0);
  EXPECT_TRUE(std::filesystem::is_directory(Host("out/empty/x")));
  EXPECT_TRUE(PosixTranscript().empty());
}

TEST_F(PathsTest, FolderFailuresReportTheFolder) {
  struct Case {
    const char* folder;
    std::string text;
  } cases[] = {
      {"Q:\\x", "Drive Q is not a valid drive, unzip operation cancelled."},
      // Server and share are neither probed nor created: the first folder
      // tried is the share's subfolder (the native layer serves no UNC path).
      {"\\\\srv\\share\\out", "Could not create \"\\\\srv\\share\\out\" - unzip operation cancelled."},
  };
  for (const Case& c : cases) {
    PosixResetBoxes();
    strcpy(state.unzipFolder, c.folder);
    strcpy(state.targetPath, "a\\b.txt");
    BuildTargetPath();
    EXPECT_EQ(Guarded([] { CreateParentFolders(); }), 2);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.text});
  }
  EXPECT_EQ(Tree(), std::vector<std::string>{});
}

TEST_F(PathsTest, FolderThatCannotBeCreatedKeepsWhatWasExtracted) {
  OpenArchive(BuildZip({Stored("a.txt", "a"), Stored("new/b.txt", "b")}).bytes);
  PosixInjectFault(PosixCall::CreateDir, 2);  // 1: the Unzip To folder, 2: "new"
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Could not create \"D:\\out\\new\" - unzip operation cancelled."});
  EXPECT_EQ(ReadFile(Host("out/a.txt")), "a");
}

// A folder entry under a 260-character folder reaches 461 characters; the
// message shows its start and its end, within the message buffer.
TEST_F(PathsTest, LongFolderMessageIsShortened) {
  std::string folder = "D:\\" + std::string(200, 'f') + "\\" + std::string(56, 'g');
  ASSERT_EQ(folder.size(), 260u);
  strcpy(state.unzipFolder, folder.c_str());
  std::string name = std::string(150, 'h') + "\\" + std::string(48, 'i') + "\\";
  strcpy(state.targetPath, name.c_str());
  PosixInjectFault(PosixCall::CreateDir, 4);  // the last folder of the name
  EXPECT_EQ(Guarded([] { CreateParentFolders(); }), 2);
  ASSERT_EQ(PosixTranscript().size(), 1u);
  const std::string& text = PosixTranscript()[0].text;
  EXPECT_EQ(text.size(), (size_t)MESSAGE_SIZE - 1);
  EXPECT_EQ(text.substr(0, 24), "Could not create \"D:\\fff");
  EXPECT_NE(text.find("ggg...ggg"), std::string::npos) << text;
  EXPECT_NE(text.find(std::string(48, 'i') + "\" - unzip operation cancelled."), std::string::npos);
}

TEST_F(PathsTest, ProbeNeverMatchesByPattern) {
  std::filesystem::create_directories(Host("out/dir"));
  WriteFile(Host("out/a.txt"), "a");
  DWORD isFolder = 0;
  EXPECT_FALSE(ProbePath("D:\\out\\a.txt", &isFolder));
  EXPECT_EQ(isFolder, 0u);
  EXPECT_FALSE(ProbePath("D:\\out\\dir", &isFolder));
  EXPECT_EQ(isFolder, (DWORD)FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_TRUE(ProbePath("D:\\out\\*.txt", nullptr));
  EXPECT_TRUE(ProbePath("D:\\out\\?.txt", nullptr));
  EXPECT_TRUE(ProbePath("D:\\out\\b.txt", nullptr));
  EXPECT_TRUE(IsValidDrive("d:\\anything"));
  EXPECT_FALSE(IsValidDrive("Q:\\x"));
}

// What the system is asked for each file of a run. Each question costs a
// trip to the system (under Wine to its server, and a drive's type even to
// its mount manager), so a file costs one look at its own name (the
// overwrite check) and its creation; a folder is looked at and made once; the
// drive is asked about once a run.
TEST_F(PathsTest, ARunAsksTheSystemOncePerFileAndFolder) {
  std::vector<ZipEntry> entries = {Stored("a/1", "1"), Stored("a/2", "2"),   Stored("a/3", "3"),   Stored("b/4", "4"),
                                   Stored("b/5", "5"), Stored("c/d/6", "6"), Stored("c/d/7", "7"), Stored("top", "t")};
  const int files = 8, folders = 5;  // out, a, b, c, c\d
  OpenArchive(BuildZip(entries).bytes);
  for (int run = 1; run <= 2; run++) {
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(ReadFile(Host("out/c/d/7")), "7");
    EXPECT_EQ(PosixCallCount(PosixCall::DriveType), 1) << "run " << run;
    EXPECT_EQ(PosixCallCount(PosixCall::Create), files) << "run " << run;
    EXPECT_EQ(PosixCallCount(PosixCall::CreateDir), folders) << "run " << run;
    EXPECT_EQ(PosixCallCount(PosixCall::Attributes), files + folders) << "run " << run;
    StartOver(BuildZip(entries).bytes);
  }
  // Each run asks about its own drive again: one that is gone is reported.
  strcpy(state.unzipFolder, "Q:\\out");
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Drive Q is not a valid drive, unzip operation cancelled."});
}

}  // namespace

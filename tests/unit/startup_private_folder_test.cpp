// The private folder of a file built with --temp: a new folder under the
// temporary folder, named from the system's random generator; a name that
// exists already (planted there by someone else) is never taken, and the
// folder is never left behind, whichever way the program ends.
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "services/fatal.h"
#include "startup/delivery.h"
#include "startup/entry.h"
#include "startup_fixture.h"

namespace fs = std::filesystem;

namespace {

// Draws of the random source, as the generator's 8 bytes.
const std::string kFirstDraw("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
const std::string kSecondDraw(8, '\x22');
// The names they give: two 32-bit numbers, in the byte order of x86, in hex.
const char kFirstName[] = "sfx0403020108070605";
const char kSecondName[] = "sfx2222222222222222";
const char kNoFolderText[] = "Cannot make a temporary folder.";

class PrivateFolderTest : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    // SfxMain allocates the text buffers itself.
    state.captionText = state.infoText = state.messageText = nullptr;
    const char* old = getenv("TMPDIR");
    hadTmpdir_ = old != nullptr;
    if (old) oldTmpdir_ = old;
    temp_ = TempDir("temp");
    outside_ = TempDir("outside");
    WriteFile(outside_ + "/canary.txt", "not to be touched");
    setenv("TMPDIR", temp_.c_str(), 1);
  }
  void TearDown() override {
    if (hadTmpdir_)
      setenv("TMPDIR", oldTmpdir_.c_str(), 1);
    else
      unsetenv("TMPDIR");
    ReleaseStartupState();
    StartupTest::TearDown();
  }

  // The random source gives these draws, one per call, then fails.
  void Draws(std::vector<std::string> draws) {
    draws_ = draws;
    calls_ = 0;
    PosixSetRandomSource([this](BYTE* buffer, ULONG length) {
      size_t call = calls_++;
      if (call >= draws_.size() || length != draws_[call].size()) return false;
      memcpy(buffer, draws_[call].data(), length);
      return true;
    });
  }

  // The names in the temporary folder.
  std::set<std::string> Listing() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(temp_)) names.insert(e.path().filename().string());
    return names;
  }

  // What stood in the way, planted under name before the program ran.
  enum Plant { FOLDER, LINK_TO_FOLDER, FILE, DANGLING_LINK };
  void PlantAt(const std::string& name, Plant plant) {
    std::string at = temp_ + "/" + name;
    switch (plant) {
      case FOLDER:
        fs::create_directory(at);
        WriteFile(at + "/planted.txt", "planted");
        break;
      case LINK_TO_FOLDER:
        ASSERT_EQ(symlink(outside_.c_str(), at.c_str()), 0);
        break;
      case FILE:
        WriteFile(at, "planted");
        break;
      case DANGLING_LINK:
        ASSERT_EQ(symlink((outside_ + "/none").c_str(), at.c_str()), 0);
        break;
    }
  }
  // The planted name is as it was, and what a link points at too.
  void ExpectPlantUntouched(const std::string& name, Plant plant) {
    std::string at = temp_ + "/" + name;
    struct stat st;
    ASSERT_EQ(lstat(at.c_str(), &st), 0) << name << " is gone";
    switch (plant) {
      case FOLDER:
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(ReadFile(at + "/planted.txt"), "planted");
        EXPECT_EQ(std::distance(fs::directory_iterator(at), fs::directory_iterator()), 1);
        break;
      case LINK_TO_FOLDER:
      case DANGLING_LINK:
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        break;
      case FILE:
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(ReadFile(at), "planted");
        break;
    }
    EXPECT_EQ(ReadFile(outside_ + "/canary.txt"), "not to be touched");
    EXPECT_EQ(std::distance(fs::directory_iterator(outside_), fs::directory_iterator()), 1);
  }

  // Runs SfxMain on a synthetic file built with --temp and the given flags.
  int RunTempFile(uint32_t flags, uint16_t completeMarker = 0xFFFF, const char* message = "") {
    ReleaseStartupState();
    ResetExtractState();
    state.captionText = state.infoText = state.messageText = nullptr;
    FakeSfx sfx;
    sfx.flags = SFX_TEMP | flags;
    sfx.completeMarker = completeMarker;
    sfx.strings = {"", "", message, "", ""};
    Install(sfx.Build());
    tail_[0] = 0;
    return SfxMain((HINSTANCE)0x400000, tail_);
  }
  std::string WindowsTemp() const { return PosixWindowsPath(temp_) + "\\"; }

  std::string temp_, outside_;
  std::vector<std::string> draws_;
  size_t calls_ = 0;
  char tail_[8] = {};
  bool hadTmpdir_ = false;
  std::string oldTmpdir_;
};

TEST_F(PrivateFolderTest, NameComesFromTheRandomSource) {
  Draws({kFirstDraw});
  ASSERT_TRUE(MakePrivateFolder());
  EXPECT_EQ(std::string(state.privateFolder), WindowsTemp() + kFirstName);
  EXPECT_EQ(Listing(), std::set<std::string>{kFirstName});
  EXPECT_TRUE(fs::is_directory(temp_ + "/" + kFirstName));
  // Made for this user alone (on Windows, its own access list).
  EXPECT_EQ(fs::status(temp_ + "/" + kFirstName).permissions(), fs::perms::owner_all);
  DropPrivateFolder();
  EXPECT_EQ(state.privateFolder[0], 0);
  EXPECT_TRUE(Listing().empty());
}

// Whatever stands under the drawn name, the folder is made under another
// one, and dropping it takes nothing else with it.
TEST_F(PrivateFolderTest, PlantedNameIsNeverTaken) {
  for (Plant plant : {FOLDER, LINK_TO_FOLDER, FILE, DANGLING_LINK}) {
    SCOPED_TRACE(plant);
    temp_ = TempDir("temp");
    setenv("TMPDIR", temp_.c_str(), 1);
    PlantAt(kFirstName, plant);
    Draws({kFirstDraw, kSecondDraw});
    ASSERT_TRUE(MakePrivateFolder());
    EXPECT_EQ(calls_, 2u);
    EXPECT_EQ(std::string(state.privateFolder), WindowsTemp() + kSecondName);
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(temp_ + "/" + kSecondName)));
    WriteFile(temp_ + "/" + kSecondName + "/extracted.txt", "x");
    DropPrivateFolder();
    EXPECT_EQ(Listing(), std::set<std::string>{kFirstName});
    ExpectPlantUntouched(kFirstName, plant);
  }
}

TEST_F(PrivateFolderTest, GivesUpWhenEveryDrawClashesOrTheSourceFails) {
  PlantAt(kFirstName, LINK_TO_FOLDER);
  Draws(std::vector<std::string>(100, kFirstDraw));
  EXPECT_FALSE(MakePrivateFolder());
  EXPECT_EQ(calls_, 16u);  // a few draws, not forever
  EXPECT_EQ(state.privateFolder[0], 0);
  DropPrivateFolder();  // nothing to drop
  EXPECT_EQ(Listing(), std::set<std::string>{kFirstName});
  ExpectPlantUntouched(kFirstName, LINK_TO_FOLDER);

  Draws({});
  EXPECT_FALSE(MakePrivateFolder());
  EXPECT_EQ(calls_, 1u);
  EXPECT_EQ(Listing(), std::set<std::string>{kFirstName});

  // A folder that cannot be made for another reason: no further draws.
  Draws({kSecondDraw, kSecondDraw});
  PosixInjectFault(PosixCall::CreateDir, 1);
  EXPECT_FALSE(MakePrivateFolder());
  EXPECT_EQ(calls_, 1u);
  EXPECT_EQ(Listing(), std::set<std::string>{kFirstName});
}

// The whole program: the file's run takes the other name, and the program
// ends with its folder gone and the planted link as it was; a file whose
// every draw clashes stops with its box and exit code.
TEST_F(PrivateFolderTest, FileRunsBesideAPlantedClash) {
  PlantAt(kFirstName, LINK_TO_FOLDER);
  Draws({kFirstDraw, kSecondDraw});
  std::string seen;
  PosixSetDialogHook([&](const void*, DLGPROC) -> INT_PTR {
    seen = state.unzipFolder;
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(temp_ + "/" + kSecondName)));
    return 1;
  });
  EXPECT_EQ(RunTempFile(0), EXIT_CANCELLED);  // closed before a run
  EXPECT_EQ(seen, WindowsTemp() + kSecondName);
  EXPECT_EQ(Listing(), std::set<std::string>{kFirstName});
  ExpectPlantUntouched(kFirstName, LINK_TO_FOLDER);

  PosixResetBoxes();
  Draws(std::vector<std::string>(100, kFirstDraw));
  EXPECT_EQ(RunTempFile(0), EXIT_WRITE);
  ExpectSingleBox(kNoFolderText, MB_ICONERROR | MB_OK);
  EXPECT_EQ(Listing(), std::set<std::string>{kFirstName});
  ExpectPlantUntouched(kFirstName, LINK_TO_FOLDER);
}

// However the program ends, no private folder stays behind: the start-up
// checks fail or the start-up message is declined (no folder is made yet),
// the dialog is closed before a run, an abort outside a run ends the
// program from inside the dialog, a silent run.
TEST_F(PrivateFolderTest, NeverLeftBehind) {
  struct Case {
    const char* what;
    uint32_t flags;
    uint16_t completeMarker;
    const char* message;
    bool dialog;  // the dialog comes up, with the folder made
    bool abortInDialog;
    int code;
  } cases[] = {
      {"incomplete file", 0, 0, "", false, false, EXIT_DAMAGED},
      {"start-up message declined", SFX_STARTUP_BUTTONS, 0xFFFF, "Go on?", false, false, EXIT_CANCELLED},
      {"dialog closed before a run", 0, 0xFFFF, "", true, false, EXIT_CANCELLED},
      {"abort outside a run", 0, 0xFFFF, "", true, true, EXIT_DAMAGED},
      {"silent run", SFX_SILENT, 0xFFFF, "", false, false, EXIT_DONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PosixResetBoxes();
    Draws({kFirstDraw});
    bool dialog = false;
    const void* templateBlock = nullptr;
    PosixSetDialogHook([&](const void* dialogTemplate, DLGPROC) -> INT_PTR {
      dialog = true;
      EXPECT_EQ(std::string(state.unzipFolder), WindowsTemp() + kFirstName);
      EXPECT_EQ(Listing(), std::set<std::string>{kFirstName});
      // A fatal box outside a run ends the program at the start-up guard.
      templateBlock = dialogTemplate;
      if (c.abortInDialog) ShowFatal("broken");
      return 1;
    });
    EXPECT_EQ(RunTempFile(c.flags, c.completeMarker, c.message), c.code);
    EXPECT_EQ(dialog, c.dialog);
    EXPECT_EQ(calls_, c.dialog || c.flags == SFX_SILENT ? 1u : 0u);  // a folder was made
    EXPECT_TRUE(Listing().empty());
    EXPECT_EQ(state.privateFolder[0], 0);
    // The abort skipped the dialog's own clean-up: its template block.
    if (c.abortInDialog) GlobalFree((HGLOBAL)templateBlock);
  }
}

}  // namespace

// Removing the private folder: everything in it goes, read-only entries
// included, and a link or junction in it goes alone. What a link points at,
// outside the folder, is never entered nor changed: its read-only file stays
// there, with its bytes and still read-only. (The native layer reports a
// symbolic link as a reparse point, a folder link as a folder too, as
// Windows reports a junction.)
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "services/private_folder.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

class RemovePrivateFolderTest : public SfxTest {
 protected:
  static mode_t Mode(const std::string& path) {
    struct stat st;
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
  }
  static void MakeReadOnly(const std::string& path) { ASSERT_EQ(chmod(path.c_str(), 0444), 0); }
};

TEST_F(RemovePrivateFolderTest, RemovesEverythingAndNothingALinkPointsAt) {
  std::string outside = TempDir("outside");
  WriteFile(outside + "/kept.txt", "outside the folder");
  MakeReadOnly(outside + "/kept.txt");
  fs::create_directory(outside + "/sub");
  WriteFile(outside + "/sub/deeper.txt", "deeper");
  MakeReadOnly(outside + "/sub/deeper.txt");

  std::string temp = TempDir("temp");
  std::string folder = temp + "/sfx0000000000000001";
  fs::create_directories(folder + "/nested/more");
  WriteFile(folder + "/read-only.txt", "r");
  MakeReadOnly(folder + "/read-only.txt");
  WriteFile(folder + "/nested/more/read-only.txt", "r");
  MakeReadOnly(folder + "/nested/more/read-only.txt");
  WriteFile(folder + "/nested/plain.txt", "p");
  // Links out of the folder, at its top and deeper in: to the folder
  // outside (a junction), to its read-only file, and to nothing.
  ASSERT_EQ(symlink(outside.c_str(), (folder + "/junction").c_str()), 0);
  ASSERT_EQ(symlink((outside + "/sub").c_str(), (folder + "/nested/more/junction").c_str()), 0);
  ASSERT_EQ(symlink((outside + "/kept.txt").c_str(), (folder + "/file-link").c_str()), 0);
  ASSERT_EQ(symlink((outside + "/none").c_str(), (folder + "/nested/dangling").c_str()), 0);

  RemovePrivateFolder(PosixWindowsPath(folder).c_str());

  EXPECT_FALSE(fs::exists(fs::symlink_status(folder))) << "the private folder is left";
  EXPECT_TRUE(fs::is_empty(temp));
  EXPECT_EQ(ReadFile(outside + "/kept.txt"), "outside the folder");
  EXPECT_EQ(Mode(outside + "/kept.txt"), 0444u);
  EXPECT_EQ(ReadFile(outside + "/sub/deeper.txt"), "deeper");
  EXPECT_EQ(Mode(outside + "/sub/deeper.txt"), 0444u);
  EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 2);
}

// The private folder itself swapped for a link: the link goes, and nothing
// it points at.
TEST_F(RemovePrivateFolderTest, AFolderThatIsALinkGoesAlone) {
  std::string outside = TempDir("outside");
  WriteFile(outside + "/kept.txt", "outside the folder");
  MakeReadOnly(outside + "/kept.txt");
  std::string temp = TempDir("temp");
  ASSERT_EQ(symlink(outside.c_str(), (temp + "/sfx0000000000000002").c_str()), 0);

  RemovePrivateFolder(PosixWindowsPath(temp + "/sfx0000000000000002").c_str());

  EXPECT_TRUE(fs::is_empty(temp));
  EXPECT_EQ(ReadFile(outside + "/kept.txt"), "outside the folder");
  EXPECT_EQ(Mode(outside + "/kept.txt"), 0444u);
}

}  // namespace

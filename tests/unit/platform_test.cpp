// The native seam reports faults the way the Win32 calls do.
#include <string.h>
#include <time.h>

#include "test_support.h"

namespace {

class PlatformTest : public SfxTest {};

TEST_F(PlatformTest, InjectedShortReadAndFailedRead) {
  std::string dir = TempDir("read");
  WriteFile(dir + "/data.bin", std::string(100, 'a'));
  PosixMapDrive('D', dir);
  HFILE f = _lopen("D:\\data.bin", OF_READ | OF_SHARE_DENY_WRITE);
  ASSERT_NE(f, HFILE_ERROR);
  ASSERT_NE(f, 0);
  char buf[100];
  PosixInjectFault(PosixCall::Read, 1, 7);  // the next read comes back short
  PosixInjectFault(PosixCall::Read, 2);     // the one after fails
  // The short read advances the file position by only 7 bytes and the failed read moves it not at
  // all, which leaves 93 bytes for the third read.
  EXPECT_EQ(_lread(f, buf, 50), 7u);
  EXPECT_EQ(_lread(f, buf, 50), (UINT)HFILE_ERROR);
  EXPECT_EQ(_lread(f, buf, 100), 93u);  // the file itself ends: a short count
  EXPECT_EQ(_lclose(f), 0);
}

TEST_F(PlatformTest, FailedAndShortWritesAndFullDisk) {
  std::string dir = TempDir("write");
  PosixMapDrive('E', dir);
  HFILE f = _lcreat("E:\\out.bin", 0);
  ASSERT_NE(f, HFILE_ERROR);
  // The call number counts from the next write, so each injection here hits the _lwrite that
  // follows it.
  PosixInjectFault(PosixCall::Write, 1);
  EXPECT_EQ(_lwrite(f, "abcdef", 6), (UINT)HFILE_ERROR);
  PosixInjectFault(PosixCall::Write, 1, 2);
  EXPECT_EQ(_lwrite(f, "abcdef", 6), 2u);
  // With 5 bytes of space left, the write stores "abcde" and the next one stores nothing. The
  // failed write added nothing, so the file reads "ab" followed by "abcde".
  PosixSetDiskSpace(5);
  EXPECT_EQ(_lwrite(f, "abcdef", 6), 5u);
  EXPECT_EQ(_lwrite(f, "abcdef", 6), 0u);
  _lclose(f);
  EXPECT_EQ(ReadFile(dir + "/out.bin"), "ababcde");
}

TEST_F(PlatformTest, WindowsPathsMapToDriveFolders) {
  PosixMapDrive('C', "/srv/c");
  struct Case {
    const char* windows;
    const char* host;
  } cases[] = {
      {"C:\\Temp\\a.txt", "/srv/c/Temp/a.txt"},
      {"c:/Temp/b/../a.txt", "/srv/c/Temp/a.txt"},
      {"C:\\..\\..\\etc\\passwd", "/srv/c/etc/passwd"},
      {"C:\\", "/srv/c"},
      {"Q:\\x", ""},
      {"\\\\server\\share\\x", ""},
  };
  // Both separators are accepted, as are lower-case drive letters. ".." never climbs above the
  // drive's folder, and unmapped drives or UNC paths give an empty string.
  for (const Case& c : cases) EXPECT_EQ(PosixHostPath(c.windows), c.host) << c.windows;
  EXPECT_EQ(GetDriveTypeA("C:\\"), (UINT)DRIVE_FIXED);
  EXPECT_EQ(GetDriveTypeA("Q:\\"), (UINT)DRIVE_NO_ROOT_DIR);
}

TEST_F(PlatformTest, FindFirstFileTreatsWildcardsAsPatterns) {
  std::string dir = TempDir("find");
  WriteFile(dir + "/Readme.TXT", "x");
  PosixMapDrive('F', dir);
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA("F:\\*.txt", &found);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The match ignores case: "*.txt" finds "Readme.TXT".
  EXPECT_STREQ(found.cFileName, "Readme.TXT");
  FindClose(h);
  EXPECT_EQ(FindFirstFileA("F:\\missing.txt", &found), INVALID_HANDLE_VALUE);
}

TEST_F(PlatformTest, VolumeLabelsAndFailedAllocation) {
  std::string dir = TempDir("vol");
  PosixMapDrive('A', dir, DRIVE_REMOVABLE);
  PosixSetVolumeLabel('A', "PKBACK# 001");
  char label[32] = {};
  ASSERT_TRUE(GetVolumeInformationA("A:\\", label, sizeof label, nullptr, nullptr, nullptr, nullptr, 0));
  EXPECT_STREQ(label, "PKBACK# 001");
  // Only the first allocation after the injection fails; the one after it succeeds.
  PosixInjectFault(PosixCall::Alloc, 1);
  EXPECT_EQ(LocalAlloc(LPTR, 10), nullptr);
  void* p = LocalAlloc(LPTR, 10);
  EXPECT_NE(p, nullptr);
  LocalFree(p);
}

TEST_F(PlatformTest, WsprintfFollowsWin32Widths) {
  char out[1100];
  wsprintfA(out, "%08lx|%d|%s|%u|%c|%%", 0xabcU, -5, "x", 7u, 'q');
  EXPECT_STREQ(out, "00000abc|-5|x|7|q|%");
  std::string big(2000, 'z');
  // The result is capped at 1023 characters even for 2000 bytes of input, so the 1100-byte buffer
  // is enough.
  EXPECT_EQ(wsprintfA(out, "%s", big.c_str()), 1023);
}

TEST_F(PlatformTest, WindowLogCanBeTurnedOffUntilTheNextReset) {
  PosixKeepWindowLog(false);
  SetCursor(nullptr);
  EXPECT_TRUE(PosixWindowLog().empty());
  // The reset turns logging back on, so the next SetCursor is recorded.
  PosixResetPlatform();
  SetCursor(nullptr);
  EXPECT_EQ(PosixWindowLog().size(), 1u);
}

// The native runner's clock: GetTickCount follows the host's time (a sleep
// of 30 ms moves it by about that much, whatever the work step), until the
// next reset puts the test clock back.
TEST_F(PlatformTest, HostClockMovesWithTimeUntilTheNextReset) {
  PosixSetClock(5000);
  PosixSetWorkStep(3600 * 1000);  // an hour per reading on the test clock
  PosixUseHostClock();
  const DWORD before = GetTickCount();
  const struct timespec pause = {0, 30 * 1000 * 1000};
  nanosleep(&pause, nullptr);
  // After PosixUseHostClock the difference follows real time, so neither the 5000 start value nor
  // the hour-long step appears in it; unsigned subtraction would handle a wrap.
  const DWORD elapsed = GetTickCount() - before;
  // 29 rather than 30 leaves room for rounding of the millisecond count.
  EXPECT_GE(elapsed, 29u);
  EXPECT_LT(elapsed, 3600u * 1000);  // not the work step
  PosixResetPlatform();
  // Two readings of 0 show that the reset brings back the test clock at 0 with no work step.
  EXPECT_EQ(GetTickCount(), 0u);
  EXPECT_EQ(GetTickCount(), 0u);
}

}  // namespace

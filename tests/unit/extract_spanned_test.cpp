// Disk-spanned sets: the label grammar, the disk prompts, the volume file
// names, and extraction runs whose volumes end inside every kind of record.
//
// Drive A: is a removable drive whose folder is one of diskN/ below the
// test's folder; "inserting" a disk maps A: to that folder and gives the
// drive the disk's label. A box hook inserts the disks a test lines up, one
// per box, before the box is answered.
#include <deque>

#include "extract/input_stream.h"
#include "extract/spanned.h"
#include "extract_fixture.h"

namespace {

const char kHeaderCorrupt[] = "Sorvex Self-Extractor header corrupt.  Possible cause:  bad disk or file transfer error";

std::string MissingText(int disk) {
  return "The disk in the drive appears to be\nmissing or has an incorrect label.\nInsert disk number " +
         std::to_string(disk) + ".";
}
std::string WrongDiskText(int disk) { return "Please insert disk " + std::to_string(disk) + " in drive A:."; }

class SpannedTest : public ExtractTest {
 protected:
  void SetUp() override {
    ExtractTest::SetUp();
    strcpy(state.exePath, "A:\\SETUP.EXE");
    state.spanned = TRUE;
    state.volumesAreExe = TRUE;
    state.currentDisk = 1;
    PosixSetBoxHook([this](const BoxRecord&) {
      if (!swaps_.empty()) {
        if (swaps_.front() >= 0) Insert(swaps_.front());
        swaps_.pop_front();
      }
      return 0;
    });
  }
  void TearDown() override {
    PosixSetBoxHook(nullptr);
    ExtractTest::TearDown();
  }

  std::string DiskFolder(int disk) { return Host("disk" + std::to_string(disk)); }

  // Puts disk `disk` in drive A: with its label; 0 leaves the drive empty
  // (mapped to a folder that does not exist).
  void Insert(int disk, const std::string& label = "") {
    if (disk == 0) {
      PosixMapDrive('A', Host("no-disk"), DRIVE_REMOVABLE);
      return;
    }
    std::filesystem::create_directories(DiskFolder(disk));
    PosixMapDrive('A', DiskFolder(disk), DRIVE_REMOVABLE);
    char standard[16];
    snprintf(standard, sizeof standard, "PKBACK# %03d", disk);
    PosixSetVolumeLabel('A', label.empty() ? standard : label);
  }

  // Before each of the next boxes, in order, this disk is inserted (0: the
  // drive is emptied; -1: the drive is left as it is).
  void SwapOnBoxes(std::initializer_list<int> disks) { swaps_.insert(swaps_.end(), disks); }

  // Cuts `archive` at the given offsets into volumes on disk1, disk2, ...
  // With ".EXE" volumes the first volume follows `lead` bytes of stub in
  // SETUP.EXE; with ".ZIP" volumes disk 1 holds the stub alone as SETUP.EXE
  // besides the first SETUP.ZIP. Disk 1 ends up in the drive.
  void MakeSet(const std::string& archive, std::vector<size_t> cuts, bool exeVolumes = true, size_t lead = 64) {
    state.volumesAreExe = exeVolumes;
    sfxConfig.archiveStart = (uint32_t)lead;
    cuts.push_back(archive.size());
    size_t from = 0;
    for (size_t i = 0; i < cuts.size(); i++) {
      int disk = (int)i + 1;
      std::filesystem::create_directories(DiskFolder(disk));
      std::string bytes = archive.substr(from, cuts[i] - from);
      from = cuts[i];
      std::string stub(lead, 'S');
      if (exeVolumes) {
        WriteFile(DiskFolder(disk) + "/SETUP.EXE", (disk == 1 ? stub : "") + bytes);
      } else {
        if (disk == 1) WriteFile(DiskFolder(disk) + "/SETUP.EXE", stub);
        WriteFile(DiskFolder(disk) + "/SETUP.ZIP", bytes);
      }
    }
    Insert(1);
  }

  // A fresh Unzip To folder, transcript and file count for the next run.
  void StartOver() {
    std::filesystem::remove_all(Host("out"));
    PosixResetBoxes();
    state.filesExtracted = 0;
  }

  std::deque<int> swaps_;
};

// ---- The label ----------------------------------------------------------------

TEST_F(SpannedTest, LabelGrammar) {
  struct Case {
    const char* label;
    uint16_t number;
  } cases[] = {
      {"PKBACK# 001", 1},
      {"PKBACK#.2", 2},
      {"PKBACK# 12X", 12},
      {"PKBACK# 65534", 65534},
      {"PKBACK#X 7", 7},    // anything but ' ' and '.' before the separator
      {"PKBACK# No 3", 3},  // non-digits after the separator are skipped
      {"PKBACK#.A.5", 5},
      {"PKBACK# 000000000000000000004", 4},  // 29 characters
      {"PKBACK# 0", 0},
      {"PKBACK#001", NO_DISK_NUMBER},   // no separator
      {"pkback# 001", NO_DISK_NUMBER},  // the prefix is case-sensitive
      {"PKBACK 001", NO_DISK_NUMBER},
      {"", NO_DISK_NUMBER},
      {"DATA", NO_DISK_NUMBER},
      {"PKBACK# 65535", NO_DISK_NUMBER},
      {"PKBACK# 65536", NO_DISK_NUMBER},  // must not wrap round to 0
      {"PKBACK# 65537", NO_DISK_NUMBER},  // ... nor to disk 1
      {"PKBACK# 99999", NO_DISK_NUMBER},
      {"PKBACK# ", NO_DISK_NUMBER},  // separator, no digits
      {"PKBACK#.", NO_DISK_NUMBER},
      {"PKBACK# disk", NO_DISK_NUMBER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PosixMapDrive('A', root_, DRIVE_REMOVABLE);
    PosixSetVolumeLabel('A', c.label);
    EXPECT_EQ(ReadDiskNumber("A:"), c.number);
  }
}

TEST_F(SpannedTest, NoDiskAndNoDriveReadAsNoLabel) {
  Insert(0);
  EXPECT_EQ(ReadDiskNumber("A:"), NO_DISK_NUMBER);
  PosixUnmapDrive('A');
  EXPECT_EQ(ReadDiskNumber("A:"), NO_DISK_NUMBER);
  Insert(2);
  EXPECT_EQ(ReadDiskNumber("a:"), 2);
}

TEST_F(SpannedTest, VolumeFileNames) {
  struct Case {
    std::string exePath;
    BOOL useExe;
    std::string volume;
  } cases[] = {
      {"A:\\SETUP.EXE", FALSE, "A:\\SETUP.ZIP"},
      {"A:\\SETUP.EXE", TRUE, "A:\\SETUP.EXE"},
      {"A:\\setup.exe", TRUE, "A:\\setup.EXE"},
      {"A:\\pkg.v2.exe", FALSE, "A:\\pkg.v2.ZIP"},
      {"A:\\SETUP", FALSE, "A:\\SETUP.ZIP"},                   // no extension: appended
      {"A:\\DISKS.1\\SETUP", TRUE, "A:\\DISKS.1\\SETUP.EXE"},  // a folder's '.' is not one
      {"A:/DISKS.1/SETUP", FALSE, "A:/DISKS.1/SETUP.ZIP"},
      {"A:SETUP", FALSE, "A:SETUP.ZIP"},
      {"A:\\" + std::string(257, 'x'), FALSE, "A:\\" + std::string(257, 'x') + ".ZIP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exePath);
    char out[VOLUME_NAME_SIZE];
    memset(out, '#', sizeof out);
    VolumeFileName(c.exePath.c_str(), c.useExe, out);
    EXPECT_EQ(std::string(out), c.volume);
  }
}

// ---- The prompts ----------------------------------------------------------------

// Asks for `disk` under the start-up guard.
GuardResult Prompt(uint16_t disk, BOOL useExe = TRUE) {
  return RunUnderStartupGuard([&] { PromptForDisk(disk, useExe); });
}

// What is read from the volume now open.
std::string ReadOpenVolume() {
  char buffer[64] = {};
  UINT got = _lread(state.archiveFile, buffer, sizeof buffer - 1);
  return got == (UINT)HFILE_ERROR ? "<error>" : std::string(buffer, got);
}

class PromptTest : public SpannedTest {
 protected:
  void SetUp() override {
    SpannedTest::SetUp();
    for (int disk = 1; disk <= 3; disk++) {
      std::filesystem::create_directories(DiskFolder(disk));
      WriteFile(DiskFolder(disk) + "/SETUP.EXE", "exe volume " + std::to_string(disk));
      WriteFile(DiskFolder(disk) + "/SETUP.ZIP", "zip volume " + std::to_string(disk));
    }
  }
};

TEST_F(PromptTest, TheDiskInTheDriveIsOpenedWithoutAQuestionAndReopenedWhenAskedAgain) {
  Insert(2);
  ASSERT_FALSE(Prompt(2).aborted);
  EXPECT_TRUE(PosixTranscript().empty());
  EXPECT_EQ(state.currentDisk, 2);
  EXPECT_EQ(ReadOpenVolume(), "exe volume 2");
  ASSERT_FALSE(Prompt(2, FALSE).aborted);  // closes the first handle, opens at offset 0
  EXPECT_TRUE(PosixTranscript().empty());
  EXPECT_EQ(ReadOpenVolume(), "zip volume 2");
}

TEST_F(PromptTest, WrongDiskAsksToInsertTheWantedOne) {
  Insert(2);
  SwapOnBoxes({3});
  PosixScriptAnswer(IDOK);
  ASSERT_FALSE(Prompt(3).aborted);
  ASSERT_EQ(PosixTranscript().size(), 1u);
  const BoxRecord& box = PosixTranscript()[0];
  EXPECT_EQ(box.text, WrongDiskText(3));
  EXPECT_EQ(box.type, (UINT)MB_OKCANCEL);
  EXPECT_EQ(box.title, "Sorvex Self-Extractor");
  EXPECT_FALSE(box.hasOwner);
  EXPECT_EQ(state.currentDisk, 3);
  EXPECT_EQ(ReadOpenVolume(), "exe volume 3");
}

TEST_F(PromptTest, WrongDiskAgainAfterOkAsksAgainAndCancelAborts) {
  Insert(2);
  state.mainWindow = (HWND)0x1234;  // once the dialog exists, it owns the boxes
  SwapOnBoxes({1, 1});
  PosixScriptAnswer(IDOK);
  PosixScriptAnswer(IDCANCEL);
  GuardResult r = Prompt(3);
  EXPECT_TRUE(r.aborted);
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{WrongDiskText(3), WrongDiskText(3)}));
  EXPECT_TRUE(PosixTranscript()[1].hasOwner);
  EXPECT_EQ(state.archiveFile, 0);
}

TEST_F(PromptTest, UnlabelledDiskIgnoredIsTakenAsTheWantedOne) {
  Insert(2, "BACKUP");
  PosixScriptAnswer(IDIGNORE);
  ASSERT_FALSE(Prompt(3).aborted);
  ASSERT_EQ(PosixTranscript().size(), 1u);
  EXPECT_EQ(PosixTranscript()[0].text, MissingText(3));
  EXPECT_EQ(PosixTranscript()[0].type, (UINT)(MB_ABORTRETRYIGNORE | MB_ICONQUESTION));
  EXPECT_EQ(state.currentDisk, 3);
  EXPECT_EQ(ReadOpenVolume(), "exe volume 2");  // the file on the disk in the drive
}

TEST_F(PromptTest, NoDiskRetriedUntilOneIsInserted) {
  Insert(0);
  SwapOnBoxes({0, 2});  // still empty at the first retry, then disk 2
  PosixScriptAnswer(IDRETRY);
  PosixScriptAnswer(IDRETRY);
  ASSERT_FALSE(Prompt(2, FALSE).aborted);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{MissingText(2), MissingText(2)}));
  EXPECT_EQ(state.currentDisk, 2);
  EXPECT_EQ(ReadOpenVolume(), "zip volume 2");
}

TEST_F(PromptTest, AbortAtNoDiskEndsWithCode2AndNoFurtherBox) {
  Insert(0);
  PosixScriptAnswer(IDABORT);
  GuardResult r = Prompt(1);
  EXPECT_TRUE(r.aborted);
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{MissingText(1)});
}

TEST_F(PromptTest, WrongDiskThenAnUnlabelledOneAsksWithTheOtherBox) {
  Insert(1);
  SwapOnBoxes({0, 2});
  PosixScriptAnswer(IDOK);     // "insert disk 2": the drive is emptied instead
  PosixScriptAnswer(IDRETRY);  // "missing": disk 2 goes in
  ASSERT_FALSE(Prompt(2).aborted);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{WrongDiskText(2), MissingText(2)}));
  EXPECT_EQ(ReadOpenVolume(), "exe volume 2");
}

TEST_F(PromptTest, MissingVolumeFileOnTheAcceptedDiskIsHeaderCorrupt) {
  Insert(2);
  std::filesystem::remove(DiskFolder(2) + "/SETUP.ZIP");
  GuardResult r = Prompt(2, FALSE);
  EXPECT_TRUE(r.aborted);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{kHeaderCorrupt});
  EXPECT_EQ(state.archiveFile, 0);
}

// ---- The input stream at a volume's end ------------------------------------------

// The data of one entry, 5000 bytes, starts 10 bytes into disk 1's volume.
class RefillTest : public SpannedTest {
 protected:
  void Start(size_t onFirstDisk) {
    for (size_t i = 0; i < 5000; i++) data_ += (char)('a' + i % 23);
    MakeSet(std::string(10, 'h') + data_, {10 + onFirstDisk}, true, 0);
    state.archiveFile = _lopen("A:\\SETUP.EXE", OF_READ);
    _llseek(state.archiveFile, 10, FILE_BEGIN);
    state.compressedLeft = 5000;
    state.inputLeft = 0;
  }
  std::string Chunk(int32_t got) { return std::string((const char*)state.inputPos, got); }
  std::string data_;
};

TEST_F(RefillTest, VolumeEnding300BytesIntoAChunkDeliversThemAsThatChunk) {
  Start(2048 + 300);
  SwapOnBoxes({2});
  PosixScriptAnswer(IDOK);
  ASSERT_EQ(RefillInput(), 2048);
  EXPECT_TRUE(PosixTranscript().empty());
  ASSERT_EQ(RefillInput(), 300);  // the prompt comes during this refill
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{WrongDiskText(2)});
  EXPECT_EQ(Chunk(300), data_.substr(2048, 300));
  EXPECT_EQ(state.inputLeft, 299);
  ASSERT_EQ(RefillInput(), 2048);  // the next refill reads from the new volume
  EXPECT_EQ(Chunk(2048), data_.substr(2348, 2048));
  ASSERT_EQ(RefillInput(), 5000 - 4396);
  EXPECT_EQ(RefillInput(), 0);
  EXPECT_EQ(PosixTranscript().size(), 1u);
}

TEST_F(RefillTest, VolumeEndingAtAChunkBoundaryPromptsThenReadsAFullChunk) {
  Start(2048);
  SwapOnBoxes({2});
  PosixScriptAnswer(IDOK);
  ASSERT_EQ(RefillInput(), 2048);
  EXPECT_TRUE(PosixTranscript().empty());
  ASSERT_EQ(RefillInput(), 2048);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{WrongDiskText(2)});
  EXPECT_EQ(Chunk(2048), data_.substr(2048, 2048));
  EXPECT_EQ(state.currentDisk, 2);
}

TEST_F(RefillTest, AbortAtTheNextDiskPromptEndsTheRun) {
  Start(100);
  SwapOnBoxes({0});
  PosixScriptAnswer(IDOK);
  PosixScriptAnswer(IDABORT);
  state.runGuardActive = TRUE;
  if (ARM_GUARD(state.abortGuard) == 0) {
    RefillInput();
    ADD_FAILURE() << "the refill returned after Abort";
  }
  EXPECT_EQ(state.abortCode, 2);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{WrongDiskText(2), MissingText(2)}));
  state.runGuardActive = FALSE;
}

// ---- Whole runs over sets -----------------------------------------------------------

// Three entries behind the spanning signature; where each record starts.
struct SpannedArchive {
  std::string bytes;
  size_t second = 0;  // the second entry's local header
  size_t secondData = 0;
  size_t third = 0;
};

std::string Pattern(size_t n, int seed) {
  std::string s;
  for (size_t i = 0; i < n; i++) s += (char)((i * 7 + seed * 13 + i / 251) & 0xFF);
  return s;
}

SpannedArchive ThreeEntries() {
  SpannedArchive a;
  std::vector<ZipEntry> entries = {Stored("one.txt", "first entry"), Stored("dir/two.bin", Pattern(6000, 2)),
                                   Stored("three.txt", "third entry")};
  a.bytes = "PK\7\x08" + BuildZip(entries).bytes;
  a.second = 4 + 30 + 7 + 11;
  a.secondData = a.second + 30 + 11;
  a.third = a.secondData + 6000;
  return a;
}

class SpannedRunTest : public SpannedTest {
 protected:
  void ExpectAllExtracted() {
    EXPECT_EQ(ReadFile(Host("out/one.txt")), "first entry");
    EXPECT_TRUE(ReadFile(Host("out/dir/two.bin")) == Pattern(6000, 2));
    EXPECT_EQ(ReadFile(Host("out/three.txt")), "third entry");
    EXPECT_EQ(state.filesExtracted, 3);
    if (state.filesExtracted != 3)
      for (const std::string& text : BoxTexts()) ADD_FAILURE() << "box shown: " << text;
  }
};

TEST_F(SpannedRunTest, VolumesEndingInsideEveryKindOfRecord) {
  SpannedArchive a = ThreeEntries();
  struct Case {
    const char* what;
    std::vector<size_t> cuts;
  } cases[] = {
      {"inside the spanning signature", {2}},
      {"at a record's start", {a.second}},
      {"inside a signature", {a.second + 2}},
      {"inside a local header", {a.second + 4 + 10}},
      {"at the end of the fixed header", {a.second + 30}},
      {"inside a name", {a.second + 30 + 5}},
      {"inside entry data, 300 bytes into a chunk", {a.secondData + 2048 + 300}},
      {"inside entry data, at a chunk boundary", {a.secondData + 2048}},
      {"at the end of entry data", {a.third}},
      {"three volumes", {a.second + 3, a.secondData + 4000}},
      {"inside the central directory", {a.third + 30 + 9 + 11 + 20}},
  };
  for (bool exeVolumes : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (exeVolumes ? " (.EXE)" : " (.ZIP)"));
      StartOver();
      MakeSet(a.bytes, c.cuts, exeVolumes);
      for (size_t disk = 2; disk <= c.cuts.size() + 1 && c.cuts[disk - 2] < a.third + 30 + 9 + 11; disk++)
        SwapOnBoxes({(int)disk});
      size_t prompts = swaps_.size();
      for (size_t i = 0; i < prompts; i++) PosixScriptAnswer(IDOK);
      EXPECT_EQ(Run(), 0);
      ExpectAllExtracted();
      EXPECT_EQ(PosixTranscript().size(), prompts);
      for (size_t i = 0; i < PosixTranscript().size(); i++)
        EXPECT_EQ(PosixTranscript()[i].text, WrongDiskText((int)i + 2));
      swaps_.clear();
    }
  }
}

TEST_F(SpannedRunTest, DeclinedFileWhoseDataRunsOntoTheNextDiskIsSkippedThere) {
  SpannedArchive a = ThreeEntries();
  // The rest of the data on disk 2 is not a multiple of 4 bytes long, so a
  // walk that lost its place there could not step onto the next header.
  MakeSet(a.bytes, {a.secondData + 1001});
  std::filesystem::create_directories(Host("out/dir"));
  WriteFile(Host("out/dir/two.bin"), "keep me");
  SwapOnBoxes({-1, 2});
  PosixScriptAnswer(IDNO);  // do not overwrite dir/two.bin
  PosixScriptAnswer(IDOK);  // the disk prompt of the skip
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(ReadFile(Host("out/dir/two.bin")), "keep me");
  EXPECT_EQ(ReadFile(Host("out/three.txt")), "third entry");
  ASSERT_EQ(PosixTranscript().size(), 2u);
  EXPECT_EQ(PosixTranscript()[1].text, WrongDiskText(2));
}

// Names marked as UTF-8 read across a volume's end: a Unicode Path field cut
// by it, and a bit-11 name cut by it.
TEST_F(SpannedRunTest, MarkedNamesAcrossVolumes) {
  PosixSetCodePage(1252);
  ZipEntry field = Stored("cafe.txt", "first"), flagged = Stored("\xE6\x97\xA5\xE6\x9C\xAC/x.txt", "second");
  field.extra = UnicodePath("cafe.txt", "caf\xC3\xA9.txt");
  flagged.flags = 0x800;
  std::string bytes = "PK\7\x08" + BuildZip({field, flagged, Stored("next.txt", "third")}).bytes;
  size_t secondName = 4 + 30 + 8 + field.extra.size() + 5 + 30;
  MakeSet(bytes, {4 + 30 + 8 + 7, secondName + 4});
  SwapOnBoxes({2, 3});
  PosixScriptAnswer(IDOK);
  PosixScriptAnswer(IDOK);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(ReadFile(Host("out/caf\xE9.txt")), "first");
  EXPECT_EQ(ReadFile(Host("out/__/x.txt")), "second");
  EXPECT_EQ(ReadFile(Host("out/next.txt")), "third");
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{WrongDiskText(2), WrongDiskText(3)}));
}

TEST_F(SpannedRunTest, SecondRunStartsAgainFromDiskOne) {
  SpannedArchive a = ThreeEntries();
  MakeSet(a.bytes, {a.secondData + 3000});
  SwapOnBoxes({2});
  PosixScriptAnswer(IDOK);
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(state.currentDisk, 2);
  // Disk 2 is still in the drive: the next run asks for disk 1 first.
  StartOver();
  SwapOnBoxes({1, 2});
  PosixScriptAnswer(IDOK);
  PosixScriptAnswer(IDOK);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{WrongDiskText(1), WrongDiskText(2)}));
  ExpectAllExtracted();
}

TEST_F(SpannedRunTest, RunAbortedAtADiskPromptLeavesTheNextRunToStartFromDiskOne) {
  SpannedArchive a = ThreeEntries();
  MakeSet(a.bytes, {a.third + 5}, false);
  PosixScriptAnswer(IDCANCEL);
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{WrongDiskText(2)});
  EXPECT_TRUE(ReadFile(Host("out/dir/two.bin")) == Pattern(6000, 2));
  EXPECT_FALSE(std::filesystem::exists(Host("out/three.txt")));
  // The cancelled run left disk 1 in the drive and currentDisk at 1.
  StartOver();
  SwapOnBoxes({2});
  PosixScriptAnswer(IDOK);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{WrongDiskText(2)});
  ExpectAllExtracted();
}

TEST_F(SpannedRunTest, WrongDiskOnTheWayIsAskedForAgain) {
  SpannedArchive a = ThreeEntries();
  MakeSet(a.bytes, {a.second + 10, a.secondData + 100});
  SwapOnBoxes({3, 2, 3});  // disk 3 where 2 is wanted, then 2, then 3
  for (int i = 0; i < 3; i++) PosixScriptAnswer(IDOK);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{WrongDiskText(2), WrongDiskText(2), WrongDiskText(3)}));
  ExpectAllExtracted();
}

TEST_F(SpannedRunTest, SetThatEndsTooEarlyAsksForADiskThatIsNotThere) {
  SpannedArchive a = ThreeEntries();
  MakeSet(a.bytes.substr(0, a.third + 2), {a.second + 10});
  SwapOnBoxes({2, 0});
  PosixScriptAnswer(IDOK);
  PosixScriptAnswer(IDOK);     // "insert disk 3": the drive is emptied
  PosixScriptAnswer(IDABORT);  // no disk 3
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{WrongDiskText(2), WrongDiskText(3), MissingText(3)}));
  EXPECT_TRUE(ReadFile(Host("out/dir/two.bin")) == Pattern(6000, 2));
}

// A folder claiming 4 GiB less its header's length: the skip never steps
// back onto the header (the walk would read it again for ever); it runs on
// through the rest of the set and asks for the disk after the last one.
TEST_F(SpannedRunTest, SkipLongerThanTheSetAsksForTheDiskAfterTheLast) {
  ZipEntry folder = Stored("d/", "");
  folder.compressedSize = 0u - (30 + 2);
  std::string archive =
      "PK\7\x08" + BuildZip({Stored("one.txt", "first entry"), folder, Stored("three.txt", "3")}).bytes;
  MakeSet(archive, {4 + 30 + 7 + 11 + 30 + 2 + 10});
  SwapOnBoxes({2, -1});
  PosixScriptAnswer(IDOK);                 // disk 2 for the rest of the skip
  PosixScriptAnswer(IDCANCEL);             // there is no disk 3
  PosixInjectFault(PosixCall::Read, 200);  // ends a walk that goes round in circles
  EXPECT_EQ(Run(), 2);
  EXPECT_LT(PosixCallCount(PosixCall::Read), 200);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{WrongDiskText(2), WrongDiskText(3)}));
  EXPECT_EQ(ReadFile(Host("out/one.txt")), "first entry");
  EXPECT_FALSE(std::filesystem::exists(Host("out/three.txt")));
}

}  // namespace

// One entry: data, CRC, methods, time stamps, descriptors, folders, the
// overwrite question and the faults of the output side.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include "extract/entry.h"
#include "extract_fixture.h"
#include "inflate_test_support.h"

namespace {

// Adds two host-side helpers to the shared extraction fixture, so that tests can compare the
// modification time of an extracted file with the DOS date and time it should carry.
class EntryTest : public ExtractTest {
 protected:
  // Returns -1 when the file cannot be stat'ed, so a missing file never matches an expected time.
  static time_t ModifiedTime(const std::string& host) {
    struct stat st;
    return stat(host.c_str(), &st) == 0 ? st.st_mtime : -1;
  }
  // A DOS date and time read as local time, as the file should carry it.
  static time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
    struct tm tm = {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // A value of -1 lets mktime decide for itself whether daylight saving applies on that date, so
    // the expected time follows the same local-time rules as the stamp set on the file.
    tm.tm_isdst = -1;
    return mktime(&tm);
  }
};

TEST_F(EntryTest, BadCrcNamesTheFullTargetPathAndBothValuesInLowerHex) {
  ZipEntry bad = Stored("sub/b.txt", "bravo");
  bad.crc = 0xDEADBEEF;
  // The damaged entry is the second of three, so the run shows what happens before the fault
  // (a.txt is written and counted) and after it (c.txt is never reached); code 2 marks an aborted
  // run.
  EXPECT_EQ(RunArchive({Stored("a.txt", "alpha"), bad, Stored("c.txt", "c")}), 2);
  // The box text quotes the computed CRC of "bravo" next to the stored 0xDEADBEEF, and both are
  // printed with %08x, giving eight lowercase hex digits.
  char expected[200];
  snprintf(expected, sizeof expected,
           "ZIP damaged: file D:\\out\\sub\\b.txt: Bad CRC %08x (should be deadbeef).  Possible "
           "cause: file transfer error.",
           Crc32Of("bravo"));
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{expected});
  // The damaged file stays, closed and complete as decoded; the run stops there.
  EXPECT_EQ(ReadFile(Host("out/sub/b.txt")), "bravo");
  EXPECT_FALSE(std::filesystem::exists(Host("out/c.txt")));
  EXPECT_EQ(state.filesExtracted, 1);  // the damaged file is not counted
}

TEST_F(EntryTest, AStreamThatFailsToDecodeIsNeitherAcceptedNorCounted) {
  // A deflate block of the reserved type 3 stops the decoder before any
  // output: the CRC of nothing (0) matches the stored one, the failure alone
  // makes the box.
  ZipEntry bad = Stored("b.bin", "");
  // The size fields that Stored("b.bin", "") set stay at zero and the CRC stays at the CRC of
  // nothing; only the method and the single data byte make the entry a deflated one.
  bad.method = 8;
  bad.data = "\x07";
  bad.compressedSize = 1;
  // The run returns 2, and only a.txt counts toward filesExtracted.
  EXPECT_EQ(RunArchive({Stored("a.txt", "alpha"), bad}), 2);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"ZIP damaged: file D:\\out\\b.bin: Bad CRC 00000000 (should be "
                                                 "00000000).  Possible cause: file transfer error."});
  EXPECT_EQ(state.filesExtracted, 1);
}

// An unknown method 12 on an entry with no data still gives an empty file. On the entry with data,
// the same method raises the single box and ends the run with code 2.
TEST_F(EntryTest, MethodIsRefusedOnlyWhenTheEntryHasData) {
  ZipEntry emptyOdd = Stored("empty.bin", "");
  emptyOdd.method = 12;
  ZipEntry odd = Stored("odd.bin", "data");
  odd.method = 12;
  EXPECT_EQ(RunArchive({emptyOdd, odd}), 2);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Unsupported compression method"});
  EXPECT_EQ(ReadFile(Host("out/empty.bin")), "");
}

TEST_F(EntryTest, StoredDataGoesOutInFullBlocksAndOneFinalBlock) {
  std::string data;
  // 5000 bytes is one full 4096-byte block plus 904 bytes. The second entry is exactly one full
  // block, so its last block is also a full one.
  for (int i = 0; i < 5000; i++) data += (char)(i * 7);
  EXPECT_EQ(RunArchive({Stored("s.bin", data), Stored("t.bin", std::string(4096, 't'))}), 0);
  EXPECT_EQ(ReadFile(Host("out/s.bin")), data);
  // Only full blocks count as progress: 4096 of the first entry, 4096 of the second.
  EXPECT_EQ(state.bytesDone, 8192u);
  // The whole blocks of an entry go out in one write, the last block in another.
  EXPECT_EQ(PosixRequestSizes(PosixCall::Write), (std::vector<UINT>{4096, 5000 - 4096, 4096}));
}

TEST_F(EntryTest, TimesAreClampedAndStampedAsLocalTime) {
  struct Field {
    WORD in, out;
  } times[] = {{0x0000, 0x0000},
               {(23 << 11) | (59 << 5) | 29, (23 << 11) | (59 << 5) | 29},
               {31, 29},
               {(63 << 5), (59 << 5)},
               {(31 << 11), (23 << 11)}},
    dates[] = {{(45 << 9) | (6 << 5) | 15, (45 << 9) | (6 << 5) | 15},
               {(13 << 5) | 0, (12 << 5) | 1},
               {(0 << 5) | 5, (1 << 5) | 5},
               {(127 << 9) | (12 << 5) | 31, (127 << 9) | (12 << 5) | 31}};
  // The streamed input value names the failing row.
  for (const Field& f : times) EXPECT_EQ(ClampDosTime(f.in), f.out) << f.in;
  for (const Field& f : dates) EXPECT_EQ(ClampDosDate(f.in), f.out) << f.in;

  ZipEntry e = Stored("t.txt", "t");
  e.time = (WORD)((10 << 11) | (20 << 5) | 31);  // 10:20:62, kept as 10:20:58
  e.date = (WORD)((43 << 9) | (13 << 5) | 0);    // 2023-13-00, kept as 2023-12-01
  EXPECT_EQ(RunArchive({e}), 0);
  // The mtime must equal the clamped date and time read as local time, not the raw fields.
  EXPECT_EQ(ModifiedTime(Host("out/t.txt")), LocalTime(2023, 12, 1, 10, 20, 58));
}

// February 30 passes the field clamp, because the day is within 1-31, but it is not a real date.
// The file then keeps the time it was written, no box appears, and the run goes on to the next
// entry.
TEST_F(EntryTest, DayMissingFromTheCalendarLeavesTheSystemTime) {
  ZipEntry feb30 = Stored("feb30.txt", "x");
  feb30.date = (WORD)((44 << 9) | (2 << 5) | 30);  // 2024-02-30
  // This is taken before the run, so a stamp from the archive's date would fall below it. The
  // one-second margin allows for the clock's granularity.
  time_t before = time(nullptr);
  EXPECT_EQ(RunArchive({feb30, Stored("next.txt", "y")}), 0);
  EXPECT_TRUE(PosixTranscript().empty());
  EXPECT_GE(ModifiedTime(Host("out/feb30.txt")), before - 1);
  EXPECT_EQ(ReadFile(Host("out/next.txt")), "y");
}

TEST_F(EntryTest, FolderEntriesCreateFoldersAndSkipOnlyAnEmptyStream) {
  ZipEntry plain = Stored("empty/", "");
  ZipEntry withStream = Stored("deep/er/", std::string("\x03\x00", 2));  // an empty deflate stream
  withStream.method = 8;
  withStream.compressedSize = 2;
  withStream.uncompressedSize = 0;
  EXPECT_EQ(RunArchive({plain, withStream, Stored("after.txt", "after")}), 0);
  EXPECT_TRUE(std::filesystem::is_directory(Host("out/empty")));
  EXPECT_TRUE(std::filesystem::is_directory(Host("out/deep/er")));
  EXPECT_EQ(ReadFile(Host("out/after.txt")), "after");
  // Neither folder entry counts as an extracted file; only after.txt does. after.txt being found
  // also shows that the two-byte stream behind deep/er/ was stepped over.
  EXPECT_EQ(state.filesExtracted, 1);
}

TEST_F(EntryTest, DescriptorAfterTheDataIsSteppedOver) {
  ZipEntry e = Stored("d.txt", "described");
  // Bit 3 declares a trailing descriptor. The local header still carries the true CRC and sizes,
  // so the walk can step over the 9 data bytes and then the 16-byte descriptor (signature, CRC and
  // two sizes) to reach next.txt.
  e.flags = 0x8;
  e.descriptor = "PK\x07\x08" + Le32(e.crc) + Le32(9) + Le32(9);
  EXPECT_EQ(RunArchive({e, Stored("next.txt", "n")}), 0);
  EXPECT_EQ(ReadFile(Host("out/d.txt")), "described");
  EXPECT_EQ(ReadFile(Host("out/next.txt")), "n");
}

// A streamed entry carries zero sizes in its local header: it comes out
// empty and the walk then meets its data where a record should be.
TEST_F(EntryTest, StreamedEntryWithZeroSizesEndsAtItsData) {
  ZipEntry e = Stored("s.txt", "streamed");
  e.flags = 0x8;
  e.crc = e.compressedSize = e.uncompressedSize = 0;
  e.descriptor = "PK\x07\x08" + Le32(Crc32Of("streamed")) + Le32(8) + Le32(8);
  // With a compressed size of 0, the walk's next read lands on the bytes "streamed" rather than on
  // a signature, which gives the header box and code 2.
  EXPECT_EQ(RunArchive({e}), 2);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Invalid ZIP header.  Possible cause: file "
                                                 "transfer error."});
  EXPECT_EQ(ReadFile(Host("out/s.txt")), "");
}

// ---- Overwrite ----------------------------------------------------------------

class OverwriteTest : public EntryTest {
 protected:
  void SetUp() override {
    EntryTest::SetUp();
    // keep.txt already exists before every run in this group, with known contents and an mtime of
    // 1000000000, so any rewrite or re-stamp can be detected.
    std::filesystem::create_directories(Host("out"));
    WriteFile(Host("out/keep.txt"), "old contents");
    struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    utimensat(AT_FDCWD, Host("out/keep.txt").c_str(), old, 0);
    ZipEntry encrypted = Stored("keep.txt", std::string(12, 'h') + "new contents");
    // The 12 'h' bytes sit where the encryption header goes, which makes the compressed size 24
    // against a plain size of 12. The descriptor that bit 3 announces must also be skipped when
    // the entry is refused.
    encrypted.flags = 0x9;  // encrypted, descriptor follows
    encrypted.descriptor = "PK\x07\x08" + Le32(0) + Le32(24) + Le32(12);
    archive_ = BuildZip({Stored("first.txt", "1"), encrypted, Stored("last.txt", "3")}).bytes;
  }
  std::string archive_;
};

// Answering No must skip the data and the descriptor exactly. If it did not, last.txt would not be
// found. filesExtracted is 2, for first.txt and last.txt.
TEST_F(OverwriteTest, NoKeepsTheFileUntouchedAndSkipsExactlyTheEntry) {
  OpenArchive(archive_);
  PosixScriptAnswer(IDNO);
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(PosixTranscript().size(), 1u);
  const BoxRecord& box = PosixTranscript()[0];
  EXPECT_EQ(box.text, "File D:\\out\\keep.txt already exists.  Overwrite file?");
  EXPECT_EQ(box.title, "Sorvex Self-Extractor");
  EXPECT_EQ(box.type, (UINT)MB_YESNOCANCEL);
  EXPECT_EQ(ReadFile(Host("out/keep.txt")), "old contents");
  // An unchanged mtime shows that the existing file was neither opened for writing nor re-stamped.
  EXPECT_EQ(ModifiedTime(Host("out/keep.txt")), 1000000000);
  EXPECT_EQ(ReadFile(Host("out/last.txt")), "3");
  EXPECT_EQ(state.filesExtracted, 2);
}

TEST_F(OverwriteTest, CancelEndsTheRunWithCodeOne) {
  OpenArchive(archive_);
  PosixScriptAnswer(IDCANCEL);
  // Cancel returns 1, not 2: first.txt is already written, and nothing after keep.txt is.
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(PosixTranscript().size(), 1u);
  EXPECT_EQ(ReadFile(Host("out/first.txt")), "1");
  EXPECT_EQ(ReadFile(Host("out/keep.txt")), "old contents");
  EXPECT_FALSE(std::filesystem::exists(Host("out/last.txt")));
}

TEST_F(OverwriteTest, YesAndOverwriteAllReplaceTheFile) {
  ZipEntry e = Stored("keep.txt", "new contents");
  // The two passes cover both ways of replacing: an explicit Yes to the question, and
  // overwriteAll, which asks nothing.
  for (bool overwriteAll : {false, true}) {
    SCOPED_TRACE(overwriteAll);
    WriteFile(Host("out/keep.txt"), "old contents");
    PosixResetBoxes();
    // Closes the handle from the previous pass before OpenArchive opens a new one.
    if (state.archiveFile) _lclose(state.archiveFile);
    state.overwriteAll = overwriteAll;
    if (!overwriteAll) PosixScriptAnswer(IDYES);
    OpenArchive(BuildZip({e}).bytes);
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(PosixTranscript().size(), overwriteAll ? 0u : 1u);
    EXPECT_EQ(ReadFile(Host("out/keep.txt")), "new contents");
  }
}

TEST_F(OverwriteTest, MeterIsBroughtUpToDateBeforeTheQuestion) {
  // With the meter shown and a main window set, the progress message must appear in the window log
  // before the question. The question box must also have an owner.
  state.meterShown = TRUE;
  state.mainWindow = (HWND)0x40;
  sfxConfig.totalSize = 200;
  state.bytesDone = 50;
  OpenArchive(BuildZip({Stored("keep.txt", "x")}).bytes);
  PosixScriptAnswer(IDNO);
  EXPECT_EQ(Run(), 0);
  const std::vector<std::string>& log = PosixWindowLog();
  EXPECT_NE(std::find(log.begin(), log.end(), "send 201 0x402 25 0"), log.end());
  EXPECT_TRUE(PosixTranscript()[0].hasOwner);
}

// ---- Faults of the output side -------------------------------------------------

TEST_F(EntryTest, FullDiskInTheMiddleOfAnEntry) {
  OpenArchive(
      BuildZip({Stored("a.txt", "alpha"), Stored("big.bin", std::string(9000, 'z')), Stored("c.txt", "c")}).bytes);
  // The space covers a.txt's 5 bytes plus 3000 bytes of big.bin. The 9000-byte entry therefore
  // fails partway, leaving exactly 3000 bytes and no c.txt.
  PosixSetDiskSpace(5 + 3000);
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Error writing to D:\\out\\big.bin.  Possible cause: disk full."});
  EXPECT_EQ(ReadFile(Host("out/a.txt")), "alpha");
  EXPECT_EQ(ReadFile(Host("out/big.bin")), std::string(3000, 'z'));  // as far as it got
  EXPECT_FALSE(std::filesystem::exists(Host("out/c.txt")));
}

// A deflated entry's last, partial block goes out in the write of the whole
// blocks before it, and is still checked as the last block: a disk that
// fills inside it, or inside the whole blocks, stops the run at that entry.
TEST_F(EntryTest, DeflatedEntryEndsInOneWriteThatIsCheckedToTheLastByte) {
  std::string data = SampleText(5000, 3);
  ZipEntry d = Stored("d.txt", data);
  d.data = DeflateRaw(data);
  d.method = 8;
  d.compressedSize = (uint32_t)d.data.size();
  struct Case {
    long diskSpace;  // for d.txt and c.txt, after a.txt's 5 bytes
    int code;
  } cases[] = {{-1, 0}, {5000 + 1, 0}, {4999, 2}, {4096, 2}, {3000, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.diskSpace);
    StartOver(BuildZip({Stored("a.txt", "alpha"), d, Stored("c.txt", "c")}).bytes);
    if (c.diskSpace >= 0) PosixSetDiskSpace(5 + c.diskSpace);
    // This is read after StartOver, so the difference below covers this run alone.
    uint32_t done0 = state.bytesDone;
    EXPECT_EQ(Run(), c.code);
    // Write [1] is d.txt's write, after a.txt's 5-byte write.
    EXPECT_EQ(PosixRequestSizes(PosixCall::Write)[1], 5000u);  // d.txt in one write
    std::string got = ReadFile(Host("out/d.txt"));
    if (c.code == 0) {
      EXPECT_EQ(got, data);
      EXPECT_EQ(ReadFile(Host("out/c.txt")), "c");
      EXPECT_EQ(PosixRequestSizes(PosixCall::Write), (std::vector<UINT>{5, 5000, 1}));
      EXPECT_TRUE(BoxTexts().empty());
    } else {
      EXPECT_EQ(got, data.substr(0, (size_t)c.diskSpace));
      EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Error writing to D:\\out\\d.txt.  Possible cause: disk full."});
      EXPECT_FALSE(std::filesystem::exists(Host("out/c.txt")));
    }
    // Every case, failed ones included, adds exactly 4096: the one whole block of the 5000 decoded
    // bytes. The 904-byte tail is never counted.
    EXPECT_EQ(state.bytesDone - done0, 4096u);  // only whole blocks count as progress
  }
}

TEST_F(EntryTest, FailedFinalWriteAndFailedCreate) {
  struct Case {
    PosixCall call;
    int nth;
    std::string text;
  } cases[] = {
      {PosixCall::Write, 2, "Error writing to D:\\out\\b.txt.  Possible cause: disk full."},
      {PosixCall::Create, 2, "Can't create output file: D:\\out\\b.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    StartOver(BuildZip({Stored("a.txt", "alpha"), Stored("b.txt", "bravo")}).bytes);
    PosixInjectFault(c.call, c.nth);
    EXPECT_EQ(Run(), 2);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.text});
    EXPECT_EQ(ReadFile(Host("out/a.txt")), "alpha");
  }
}

TEST_F(EntryTest, EncryptedEntryWithoutPasswordStops) {
  ZipEntry e = Stored("secret.txt", std::string(12, 'h') + "payload");
  // Bit 0 marks the entry as encrypted. With no password set, the run stops before the output file
  // is created, and a.txt stays as written.
  e.flags = 0x1;
  EXPECT_EQ(RunArchive({Stored("a.txt", "a"), e}), 2);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"No password specified"});
  EXPECT_FALSE(std::filesystem::exists(Host("out/secret.txt")));
  EXPECT_EQ(ReadFile(Host("out/a.txt")), "a");
}

}  // namespace

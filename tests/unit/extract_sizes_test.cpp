// Data sizes that a local header may claim, whatever the data really is:
// every run ends, with one box or a clean count, and the walk only ever
// moves forward through the file.
//
// The sizes sit where a 32-bit count or a signed 32-bit seek changes its
// meaning (2^31 - 1, 2^31, 2^32 - k: a relative seek by 2^32 - k is a step
// back by k, onto the entry's own header for k = its length) and around the
// end of the file. Each is tried on the entries whose data the walk skips (a
// folder, a file the user declines, an encrypted one declined) and on those
// it reads (a new file, an encrypted one with the password at hand).
//
// The same sizes come again as 64-bit values in a ZIP64 field (the 32-bit
// fields at 0xFFFFFFFF), with those that a 32-bit count would cut down to a
// harmless one (2^32 plus the true size, 2^32 plus the bytes to the end),
// 2^63 and 2^64 - 1.
#include <sys/stat.h>

#include "extract_fixture.h"

namespace {

const char kInvalidHeader[] = "Invalid ZIP header.  Possible cause: file transfer error.";
const char kIoError[] = "I/O error on file.  Possible cause: file transfer error.";
const char kEntryDataShort[] = "Error reading D:\\setup.exe.  Possible cause: bad disk or file transfer error. <2>";
const char kSignatureShort[] = "Error reading D:\\setup.exe.  Possible cause: bad disk or file transfer error. <9>";
const char kOverwritePrefix[] = "File D:\\out\\";

// Stub bytes in front of the archive, so that a step back can land before it.
const size_t kLead = 64;
// Reads a run may make before it is taken to go round in circles: the read
// that follows fails, which ends any run that is still reading.
const int kReadBudget = 500;

enum Kind { FOLDER, NEW_FILE, DECLINED_FILE, ENCRYPTED, DECLINED_ENCRYPTED };
const char* const kKindNames[] = {"folder", "new file", "declined file", "encrypted", "declined encrypted"};

uint32_t U16(const std::string& b, size_t o) { return (uint8_t)b[o] | (uint8_t)b[o + 1] << 8; }
uint32_t U32(const std::string& b, size_t o) { return U16(b, o) | U16(b, o + 2) << 16; }

class SizesTest : public ExtractTest {
 protected:
  // An entry encrypted by 7z (traditional encryption, stored, no data
  // descriptor), as it stands in its local header; password "pw".
  ZipEntry EncryptedBy7z() {
    std::string dir = TempDir("7z");
    WriteFile(dir + "/e.txt", "secret contents");
    std::string command = "cd " + dir + " && 7z a -bd -tzip -mem=ZipCrypto -mx=0 -ppw e.zip e.txt >/dev/null";
    EXPECT_EQ(system(command.c_str()), 0) << command;
    std::string zip = ReadFile(dir + "/e.zip");
    EXPECT_EQ(U32(zip, 0), 0x04034B50u);
    ZipEntry e;
    e.flags = (uint16_t)U16(zip, 6);
    EXPECT_EQ(e.flags, 1u);
    e.method = (uint16_t)U16(zip, 8);
    e.time = (uint16_t)U16(zip, 10);
    e.date = (uint16_t)U16(zip, 12);
    e.crc = U32(zip, 14);
    e.compressedSize = U32(zip, 18);
    e.uncompressedSize = U32(zip, 22);
    size_t nameLength = U16(zip, 26), extraLength = U16(zip, 28);
    e.name = zip.substr(30, nameLength);
    e.extra = zip.substr(30 + nameLength, extraLength);
    e.data = zip.substr(30 + nameLength + extraLength, e.compressedSize);
    return e;
  }

  ZipEntry Subject(Kind kind) {
    switch (kind) {
      case FOLDER:
        return Stored("d/", "");
      case NEW_FILE:
      case DECLINED_FILE:
        return Stored("f.txt", "file contents");
      default:
        return encrypted_;
    }
  }

  void SetUp() override {
    ExtractTest::SetUp();
    encrypted_ = EncryptedBy7z();
  }

  // One run over before.txt, the subject claiming `claimed` bytes of data,
  // and after.txt; the state as each kind needs it.
  // A claim that zip64 gives is made in a ZIP64 field (ahead of the entry's
  // other extra fields), both 32-bit sizes standing at 0xFFFFFFFF.
  int RunWith(Kind kind, uint64_t claimed, bool zip64 = false) {
    ZipEntry subject = Subject(kind);
    subject.compressedSize = (uint32_t)claimed;
    if (zip64) {
      std::string values =
          Le32(subject.uncompressedSize) + Le32(0) + Le32((uint32_t)claimed) + Le32((uint32_t)(claimed >> 32));
      subject.extra = Le16(1) + Le16(16) + values + subject.extra;
      subject.compressedSize = subject.uncompressedSize = 0xFFFFFFFFu;
    }
    std::string archive = BuildZip({Stored("before.txt", "before"), subject, Stored("after.txt", "after")}).bytes;
    std::filesystem::remove_all(Host("out"));
    PosixResetBoxes();
    PosixClearFaults();
    if (state.archiveFile) _lclose(state.archiveFile);
    OpenArchive(archive, kLead);
    if (kind == DECLINED_FILE || kind == DECLINED_ENCRYPTED) {
      std::filesystem::create_directories(Host("out"));
      WriteFile(Host("out/" + subject.name), "old");
    }
    password_ = "pw";
    state.password = (kind == ENCRYPTED || kind == DECLINED_ENCRYPTED) ? &password_[0] : nullptr;
    state.filesExtracted = 0;  // as the Unzip command sets it before a run
    PosixTraceReadOffsets();
    PosixInjectFault(PosixCall::Read, kReadBudget);
    return Run();
  }

  // Where the subject's header and data begin in the file.
  size_t HeaderAt() const { return kLead + 30 + 10 + 6; }
  size_t DataAt(Kind kind) { return HeaderAt() + HeaderLength(kind); }
  size_t HeaderLength(Kind kind) {
    ZipEntry e = Subject(kind);
    return 30 + e.name.size() + e.extra.size();
  }
  size_t FileSize() { return (size_t)std::filesystem::file_size(Host("setup.exe")); }

  // One run of kind claiming claimed bytes: it ends with one box (or, at the
  // true size, a clean count), reads only forwards and writes nothing
  // outside the folder.
  void ExpectOneEnding(Kind kind, uint64_t claimed, uint32_t trueSize, bool zip64) {
    SCOPED_TRACE(std::string(kKindNames[kind]) + " claiming " + std::to_string(claimed) + (zip64 ? " in ZIP64" : ""));
    int code = RunWith(kind, claimed, zip64);
    EXPECT_LT(PosixCallCount(PosixCall::Read), kReadBudget) << "the run went round in circles";
    const std::vector<long>& at = PosixReadOffsets();
    size_t i = 1;
    while (i < at.size() && at[i] > at[i - 1]) i++;
    EXPECT_GE(i, at.size()) << "read " << i + 1 << " began at " << at[i] << ", not behind read " << i << " at "
                            << at[i - 1];

    std::vector<std::string> questions, errors;
    for (const std::string& text : BoxTexts())
      (text.rfind(kOverwritePrefix, 0) == 0 ? questions : errors).push_back(text);
    bool declined = kind == DECLINED_FILE || kind == DECLINED_ENCRYPTED;
    // A 32-bit size that says ZIP64 without the field is damage found before
    // the question.
    bool asks = declined && (zip64 || claimed != 0xFFFFFFFFu);
    EXPECT_EQ(questions.size(), asks ? 1u : 0u);
    if (claimed == trueSize) {
      EXPECT_EQ(code, 0);
      EXPECT_TRUE(errors.empty()) << errors[0];
      EXPECT_EQ(ReadFile(Host("out/after.txt")), "after");
      EXPECT_EQ(state.filesExtracted, kind == FOLDER || declined ? 2 : 3);
    } else {
      EXPECT_EQ(code, 2);
      EXPECT_EQ(errors.size(), 1u);
      EXPECT_FALSE(std::filesystem::exists(Host("out/after.txt")));
    }
    EXPECT_EQ(ReadFile(Host("out/before.txt")), "before");
    if (declined) {
      EXPECT_EQ(ReadFile(Host("out/" + Subject(kind).name)), "old");
    }
    for (const std::string& path : Tree()) EXPECT_TRUE(path == "setup.exe" || path.rfind("out/", 0) == 0) << path;
  }

  ZipEntry encrypted_;
  std::string password_;
};

// The property, over every kind and every boundary size.
TEST_F(SizesTest, EveryClaimedSizeEndsWithOneBoxOrACleanCount) {
  const Kind kinds[] = {FOLDER, NEW_FILE, DECLINED_FILE, ENCRYPTED, DECLINED_ENCRYPTED};
  for (Kind kind : kinds) {
    const uint32_t trueSize = Subject(kind).compressedSize;
    RunWith(kind, trueSize);  // to learn the file's size
    const uint32_t toEnd = (uint32_t)(FileSize() - DataAt(kind));
    const uint32_t back = (uint32_t)HeaderLength(kind);  // 2^32 - back: onto its own header
    const uint32_t sizes[] = {0,
                              1,
                              11,
                              12,
                              trueSize,
                              trueSize + 1,
                              toEnd,
                              toEnd + 1,
                              0x7FFFFFFFu,
                              0x80000000u,
                              0x80000001u,
                              0xFFFFFFFFu,
                              0xFFFFFFFCu,
                              0u - back,
                              0u - back - 46,               // onto before.txt's header
                              0u - (uint32_t)DataAt(kind),  // onto the start of the file
                              0u - back + 4};
    for (uint32_t claimed : sizes) ExpectOneEnding(kind, claimed, trueSize, false);
    // In 64 bits; the ZIP64 field puts the data 20 bytes further on.
    const uint64_t toEnd64 = toEnd - 20, wrap = 1ull << 32;
    const uint64_t wide[] = {trueSize,   0xFFFFFFFFu,      wrap,  wrap + trueSize, wrap + toEnd64, wrap + toEnd64 + 1,
                             1ull << 63, (1ull << 63) - 1, ~0ull, ~0ull - back};
    for (uint64_t claimed : wide) ExpectOneEnding(kind, claimed, trueSize, true);
  }
}

// Which box each kind of damage gives.
TEST_F(SizesTest, DataRunningPastTheEndIsReportedWithTheBoxThatFits) {
  const uint32_t past = 0x10000;  // well past this small file's end
  struct Case {
    Kind kind;
    uint32_t claimed;  // 0: 2^32 less the header's length
    std::vector<std::string> boxes;
  } cases[] = {
      // Skipped data: the header that gave the size is damaged.
      {FOLDER, 0, {kInvalidHeader}},
      {FOLDER, past, {kInvalidHeader}},
      {DECLINED_FILE, 0, {"File D:\\out\\f.txt already exists.  Overwrite file?", kInvalidHeader}},
      {DECLINED_ENCRYPTED, past, {"File D:\\out\\e.txt already exists.  Overwrite file?", kInvalidHeader}},
      // Data that is read comes back short.
      {NEW_FILE, 0, {kEntryDataShort}},
      {ENCRYPTED, past, {kEntryDataShort}},
      // Too short for its own encryption header.
      {ENCRYPTED, 11, {kInvalidHeader}},
  };
  for (const Case& c : cases) {
    uint32_t claimed = c.claimed ? c.claimed : 0u - (uint32_t)HeaderLength(c.kind);
    SCOPED_TRACE(std::string(kKindNames[c.kind]) + " claiming " + std::to_string(claimed));
    EXPECT_EQ(RunWith(c.kind, claimed), 2);
    EXPECT_EQ(BoxTexts(), c.boxes);
  }
  // A skip that ends exactly at the end of the file is whole: the walk then
  // finds no signature there.
  RunWith(FOLDER, 0);
  uint32_t toEnd = (uint32_t)(FileSize() - DataAt(FOLDER));
  EXPECT_EQ(RunWith(FOLDER, toEnd), 2);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{kSignatureShort});
}

// A skip beyond the read-ahead finds its place in the file with seeks; when
// one fails, the I/O error says so (never a walk on from a wrong place).
TEST_F(SizesTest, SkipWhoseSeekFailsIsTheIoError) {
  std::filesystem::create_directories(Host("out"));
  WriteFile(Host("out/big.bin"), "old");
  OpenArchive(BuildZip({Stored("big.bin", std::string(READ_AHEAD_SIZE + 5000, 'b')), Stored("after.txt", "a")}).bytes);
  for (int nth = 2; nth <= 4; nth++) {  // the first seek puts the walk at the archive's start
    SCOPED_TRACE(nth);
    PosixResetBoxes();
    PosixClearFaults();
    PosixInjectFault(PosixCall::Seek, nth);
    EXPECT_EQ(Run(), 2);
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::string>{"File D:\\out\\big.bin already exists.  Overwrite file?", kIoError}));
    EXPECT_FALSE(std::filesystem::exists(Host("out/after.txt")));
  }
  // Without a fault the skip lands on after.txt.
  PosixResetBoxes();
  PosixClearFaults();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(ReadFile(Host("out/after.txt")), "a");
}

}  // namespace

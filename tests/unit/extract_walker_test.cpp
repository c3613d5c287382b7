// The archive walker over real-shaped archives: what is extracted, where the
// walk ends, and which message and read-error code every damage gives.
#include "extract/walker.h"
#include "extract_fixture.h"

namespace {

class WalkerTest : public ExtractTest {};

const char kReadError[] =
    "Error reading D:\\setup.exe.  Possible cause: bad disk or file "
    "transfer error.";
const char kInvalidHeader[] = "Invalid ZIP header.  Possible cause: file transfer error.";
const char kNameTooLong[] =
    "Zip contains filenames longer than are allowed by\nWindows. Sorvex Self-Extractor cannot "
    "process this\nZip file.";

std::string ReadErrorText(int code) { return std::string(kReadError) + " <" + std::to_string(code) + ">"; }

TEST_F(WalkerTest, OrdinaryArchiveExtractsEveryEntryAndStopsAtTheEndRecord) {
  ZipEntry folder = Stored("docs/", "");
  ZipEntry empty = Stored("docs/empty.txt", "");
  // Bytes after the end record are never read: a stub may pad the file.
  std::string archive =
      BuildZip({Stored("a.txt", "alpha"), folder, empty, Stored("docs/sub/b.bin", std::string(5000, 'b'))}).bytes +
      std::string(64, '\0') + "garbage";
  OpenArchive(archive, 100);
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(PosixTranscript().empty()) << BoxTexts()[0];
  EXPECT_EQ(state.filesExtracted, 3);
  EXPECT_EQ(Tree(), (std::vector<std::string>{"out/", "out/a.txt", "out/docs/", "out/docs/empty.txt", "out/docs/sub/",
                                              "out/docs/sub/b.bin", "setup.exe"}));
  EXPECT_EQ(ReadFile(Host("out/a.txt")), "alpha");
  EXPECT_EQ(ReadFile(Host("out/docs/sub/b.bin")), std::string(5000, 'b'));
  EXPECT_EQ(ReadFile(Host("out/docs/empty.txt")), "");
}

TEST_F(WalkerTest, SpanMarkerIsSteppedOver) {
  OpenArchive("PK00" + BuildZip({Stored("x.txt", "x")}).bytes);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(ReadFile(Host("out/x.txt")), "x");
}

// Each damage: where the archive is cut or what replaces a record, the box
// it gives, and which entries must be on disk by then.
TEST_F(WalkerTest, DamagedArchivesStopWithTheirMessageAfterTheEntriesBefore) {
  ZipImage z = BuildZip({Stored("one.txt", "first"), Stored("two.txt", "second")});
  const size_t secondLocal = 30 + 7 + 5;  // header, name, data of the first entry
  struct Case {
    const char* what;
    std::string archive;
    std::string text;
    bool secondExtracted;
  } cases[] = {
      {"no end record", z.bytes.substr(0, z.endStart), ReadErrorText(9), true},
      {"signature cut", z.bytes.substr(0, z.endStart + 2), ReadErrorText(9), true},
      {"end record cut", z.bytes.substr(0, z.endStart + 10), ReadErrorText(7), true},
      {"central record cut", z.bytes.substr(0, z.centralStart + 20), ReadErrorText(6), true},
      {"central name cut", z.bytes.substr(0, z.centralStart + 46 + 3), ReadErrorText(1), true},
      {"local header cut", z.bytes.substr(0, secondLocal + 10), ReadErrorText(4), false},
      {"local name cut", z.bytes.substr(0, secondLocal + 30 + 2), ReadErrorText(1), false},
      {"entry data cut", z.bytes.substr(0, secondLocal + 30 + 7 + 3), ReadErrorText(2), false},
      {"unknown record", z.bytes.substr(0, secondLocal) + "PK\x09\x09" + z.bytes.substr(secondLocal + 4),
       kInvalidHeader, false},
      {"descriptor between records", z.bytes.substr(0, secondLocal) + "PK\x07\x08" + z.bytes.substr(secondLocal),
       kInvalidHeader, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartOver(c.archive);
    EXPECT_EQ(Run(), 2);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.text});
    EXPECT_EQ(ReadFile(Host("out/one.txt")), "first");
    EXPECT_EQ(ReadFile(Host("out/two.txt")) == "second", c.secondExtracted);
  }
}

// Names are read whatever their length (up to the 65,535 bytes the field
// holds; 201 bytes once stopped the run): a central name of 201 bytes, local
// ones of 201 and of 40,000 bytes (longer than the read-ahead) pass; a name
// stops only where Windows could never create it, here a component of 256.
TEST_F(WalkerTest, LongNamesPassUntilWindowsCouldNotCreateThem) {
  ZipEntry e = Stored("a.txt", "a");
  e.centralNameLength = 201;
  EXPECT_EQ(RunArchive({e}), 0);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
  EXPECT_EQ(ReadFile(Host("out/a.txt")), "a");

  std::string name201 = std::string(100, 'd') + "/" + std::string(100, 'f');
  std::string name40000;
  while (name40000.size() < 40000) name40000 += std::string(199, 'x') + "/";
  name40000 += "end";
  StartOver(BuildZip({Stored(name201, "ok"), Stored(name40000, "deep"), Stored(std::string(256, 'g'), "no")}).bytes);
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{kNameTooLong});
  EXPECT_EQ(ReadFile(Host("out/" + name201)), "ok");
  EXPECT_EQ(state.filesExtracted, 2);
}

// Read failures injected through the seam: in a record and in entry data.
// The walk reads the archive ahead in large reads, so the file is made to
// end (a read-ahead that comes back short) just before the record named.
TEST_F(WalkerTest, FailedReadsGiveTheirCodes) {
  ZipImage zip = BuildZip({Stored("one.txt", "first"), Stored("two.txt", "second")});
  const long second = 42, secondCentral = (long)zip.centralStart + 4 + 42 + 7 + 3;
  struct Case {
    long cut;  // the bytes the read-ahead delivers; -1: the read fails
    int code;
  } cases[] = {{-1, 9},                      // the read fails outright at the first signature
               {0, 9},                       // the first signature
               {4, 4},                       // the first local header
               {30, 1},                      // its name
               {37, 2},                      // its data
               {second + 4, 4},              // the second local header
               {(long)zip.centralStart, 9},  // the first central signature
               {secondCentral + 4, 6}};      // the second central record
  ASSERT_EQ(zip.bytes.substr(second, 4), "PK\3\4");
  ASSERT_EQ(zip.bytes.substr(secondCentral, 4), "PK\1\2");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cut);
    StartOver(zip.bytes);
    PosixInjectFault(PosixCall::Read, 1, c.cut);
    EXPECT_EQ(Run(), 2);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{ReadErrorText(c.code)});
    EXPECT_EQ(ReadFile(Host("out/one.txt")) == "first", c.cut > 42);
  }
}

}  // namespace

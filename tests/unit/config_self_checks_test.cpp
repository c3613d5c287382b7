// The self-checks of the own file: stub CRC, entry point, end record, and
// the configuration block taken from a file.
#include <string.h>

#include "codec/crc32.h"
#include "services/fatal.h"
#include "startup/self_checks.h"
#include "startup_fixture.h"

namespace {

const char kDamaged[] =
    "Zip file is damaged, truncated, or has been changed since it was created.   If you "
    "downloaded this file, try downloading again.";

class SelfCheckTest : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    BuildCrc32Table();
    memcpy(state.sigEnd, "PK\x05\x06", 4);
  }
  // Runs the stub CRC test as start-up does, over the installed file.
  GuardResult StubCrc(const std::string& bytes, uint32_t expected) {
    InstallAndOpen(bytes);
    return RunUnderStartupGuard([&] {
      uint8_t marker[8];
      memcpy(marker, ConfigMarker().data(), 8);
      CheckStubCrc(sfxConfig.archiveStart, expected, marker);
    });
  }
  void ExpectHeaderCorrupt(const GuardResult& r) {
    EXPECT_TRUE(r.aborted);
    EXPECT_EQ(r.code, 2);
    ExpectSingleBox(kHeaderCorruptText, MB_ICONERROR | MB_OK);
  }
  void ExpectPasses(const GuardResult& r) {
    EXPECT_FALSE(r.aborted);
    EXPECT_TRUE(PosixTranscript().empty());
  }
};

// ---- Stub CRC -------------------------------------------------------------------

TEST_F(SelfCheckTest, StubCrcPassesOnTheFileAsBuilt) {
  for (uint32_t flags : {0u, (uint32_t)SFX_CRC_FROM_SECTIONS}) {
    PosixResetBoxes();
    FakeSfx sfx;
    sfx.flags = flags;
    std::string file = sfx.Build();
    ExpectPasses(StubCrc(file, sfx.stubCrc));
    ReleaseWorkBuffers();
  }
}

TEST_F(SelfCheckTest, StubCrcFailsOnAnyChangedByte) {
  // Code, configuration, section table, header text: each is covered.
  FakeSfx sfx;
  sfx.strings = {"C:\\out", "", "Hello", "", "info"};
  std::string built = sfx.Build();
  for (uint32_t at : {FakeSfx::kCodeOffset + 5, FakeSfx::kConfigOffset + SFXCFG_TOTAL_SIZE, FakeSfx::kSectionTable + 1,
                      FakeSfx::kStubSize + 1, FakeSfx::kChecksumField}) {
    SCOPED_TRACE(at);
    PosixResetBoxes();
    std::string file = built;
    file[at] ^= 0x40;
    ExpectHeaderCorrupt(StubCrc(file, sfx.stubCrc));
    ReleaseWorkBuffers();
  }
}

TEST_F(SelfCheckTest, StubCrcFieldCountsAsZero) {
  FakeSfx sfx;
  std::string file = sfx.Build();
  // Whatever the field holds, the computed value is the same...
  PutLe32(&file, FakeSfx::kConfigOffset + SFXCFG_STUB_CRC, 0xDEADBEEF);
  ExpectPasses(StubCrc(file, sfx.stubCrc));
  ReleaseWorkBuffers();
  // ...and a different expected value fails the comparison.
  ExpectHeaderCorrupt(StubCrc(file, 0xDEADBEEF));
}

TEST_F(SelfCheckTest, FromSectionsIgnoresThePeHeadersButNotTheSections) {
  FakeSfx sfx;
  sfx.flags = SFX_CRC_FROM_SECTIONS;
  std::string built = sfx.Build();
  for (uint32_t at : {FakeSfx::kChecksumField, FakeSfx::kImageSizeField, 2u}) {
    SCOPED_TRACE(at);
    std::string file = built;
    file[at] ^= 0x11;
    ExpectPasses(StubCrc(file, sfx.stubCrc));
    ReleaseWorkBuffers();
  }
  for (uint32_t at : {FakeSfx::kSectionTable, FakeSfx::kCodeOffset + 1}) {
    SCOPED_TRACE(at);
    PosixResetBoxes();
    std::string file = built;
    file[at] ^= 0x11;
    ExpectHeaderCorrupt(StubCrc(file, sfx.stubCrc));
    ReleaseWorkBuffers();
  }
}

TEST_F(SelfCheckTest, FromSectionsStartsAtTheTableOfEitherKind) {
  // The section table lies 248 bytes past the PE header in a 32-bit image
  // and 264 in a 64-bit one; the 16 bytes between are the end of the PE32+
  // optional header, outside the region there, but section table inside.
  const uint32_t between = FakeSfx::kSectionTable + 3;
  for (bool plus : {false, true}) {
    SCOPED_TRACE(plus ? "PE32+" : "PE32");
    FakeSfx sfx;
    sfx.flags = SFX_CRC_FROM_SECTIONS;
    sfx.pe32Plus = plus;
    std::string built = sfx.Build();
    struct {
      uint32_t at;
      bool covered;
    } cases[] = {{between, !plus}, {sfx.SectionTable() - 1, false}, {sfx.SectionTable(), true}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.at);
      PosixResetBoxes();
      std::string file = built;
      file[c.at] ^= 0x21;
      GuardResult r = StubCrc(file, sfx.stubCrc);
      if (c.covered)
        ExpectHeaderCorrupt(r);
      else
        ExpectPasses(r);
      ReleaseWorkBuffers();
    }
  }
}

TEST_F(SelfCheckTest, MissingMarkerIsHeaderCorrupt) {
  FakeSfx sfx;
  std::string file = sfx.Build();
  file[FakeSfx::kConfigOffset + 7] ^= 1;
  ExpectHeaderCorrupt(StubCrc(file, sfx.stubCrc));
}

TEST_F(SelfCheckTest, MarkerMustLieWithinTheCoveredLength) {
  // Lengths that end before the marker is whole, down to 0.
  FakeSfx sfx;
  std::string file = sfx.Build();
  InstallAndOpen(file);
  for (uint32_t length : {FakeSfx::kConfigOffset + 7, 7u, 0u}) {
    SCOPED_TRACE(length);
    PosixResetBoxes();
    GuardResult r = RunUnderStartupGuard(
        [&] { CheckStubCrc(length, ReferenceCrc32(file, 0, length), (const BYTE*)ConfigMarker().data()); });
    ExpectHeaderCorrupt(r);
  }
}

TEST_F(SelfCheckTest, FirstMarkerIsTheBlock) {
  // A second copy of the marker later in the region is ordinary data.
  FakeSfx sfx;
  sfx.strings = {"", "", "", "", "xx" + ConfigMarker() + "\x7f\x7f\x7f\x7f"};
  std::string file = sfx.Build();
  ExpectPasses(StubCrc(file, sfx.stubCrc));
}

TEST_F(SelfCheckTest, SectionStartOutsideTheRegionIsHeaderCorrupt) {
  // A PE offset that puts the section table beyond the bytes read must not
  // make the test read outside them.
  FakeSfx sfx;
  sfx.flags = SFX_CRC_FROM_SECTIONS;
  std::string built = sfx.Build();
  for (uint32_t peOffset : {0xFFFFFF00u, (uint32_t)built.size(), sfx.archiveStart - 247}) {
    SCOPED_TRACE(peOffset);
    PosixResetBoxes();
    std::string file = built;
    PutLe32(&file, 0x3C, peOffset);
    ExpectHeaderCorrupt(StubCrc(file, sfx.stubCrc));
    ReleaseWorkBuffers();
  }
}

TEST_F(SelfCheckTest, ReadSeekAndAllocationFailuresAreHeaderCorrupt) {
  FakeSfx sfx;
  std::string file = sfx.Build();
  for (PosixCall call : {PosixCall::Alloc, PosixCall::Seek, PosixCall::Read}) {
    PosixResetBoxes();
    InstallAndOpen(file);
    PosixInjectFault(call, 1, call == PosixCall::Read ? 100 : -1);
    ExpectHeaderCorrupt(
        RunUnderStartupGuard([&] { CheckStubCrc(sfx.archiveStart, sfx.stubCrc, (const BYTE*)ConfigMarker().data()); }));
    PosixClearFaults();
    ReleaseWorkBuffers();
  }
}

// ---- Entry point ------------------------------------------------------------------

TEST_F(SelfCheckTest, EntryPointMatchesTheRecordedValue) {
  struct Case {
    uint32_t inHeader, recorded;
    bool passes;
  } cases[] = {{0x1000, 0x1000, true}, {0x1000, 0x1004, false}, {0, 0, true}, {0x2000, 0, false}};
  for (const Case& c : cases) {
    FakeSfx sfx;
    sfx.entryPoint = c.inHeader;
    sfx.recordedEntryPoint = c.recorded;
    InstallAndOpen(sfx.Build());
    EXPECT_EQ(CheckEntryPoint(), c.passes) << c.inHeader << " " << c.recorded;
    ReleaseWorkBuffers();
  }
}

TEST_F(SelfCheckTest, EntryPointFailsWhenTheHeaderCannotBeRead) {
  FakeSfx sfx;
  std::string built = sfx.Build();
  std::string noSignature = built;
  noSignature[FakeSfx::kPeOffset + 1] = 'X';
  std::string offsetPastEnd = built;
  PutLe32(&offsetPastEnd, 0x3C, (uint32_t)built.size() - 10);
  std::string offsetUnreachable = built;
  PutLe32(&offsetUnreachable, 0x3C, 0xFFFFFFFF);
  for (const std::string* file : {&noSignature, &offsetPastEnd, &offsetUnreachable}) {
    InstallAndOpen(*file);
    EXPECT_FALSE(CheckEntryPoint());
    ReleaseWorkBuffers();
  }
  InstallAndOpen(built);
  PosixInjectFault(PosixCall::Read, 2, 20);
  EXPECT_FALSE(CheckEntryPoint());
  EXPECT_TRUE(PosixTranscript().empty());  // the caller shows the box
}

// ---- End record -----------------------------------------------------------------------

TEST_F(SelfCheckTest, EndRecordPassesAtItsOffsetAndIsSkippedAtZero) {
  FakeSfx sfx;
  InstallAndOpen(sfx.Build());
  ExpectPasses(RunUnderStartupGuard([] { CheckEndRecord(); }));
  volatile uint8_t* block = (volatile uint8_t*)&sfxConfig;
  for (int i = 0; i < 4; i++) block[SFXCFG_END_RECORD + i] = 0;
  int seeks = PosixCallCount(PosixCall::Seek);
  ExpectPasses(RunUnderStartupGuard([] { CheckEndRecord(); }));
  EXPECT_EQ(PosixCallCount(PosixCall::Seek), seeks);
}

TEST_F(SelfCheckTest, EndRecordMissingIsDamaged) {
  FakeSfx sfx;
  std::string built = sfx.Build();
  struct Case {
    uint32_t offset;
    const char* what;
  } cases[] = {
      {sfx.endRecordOffset + 1, "other bytes"},
      {(uint32_t)built.size() - 2, "cut short"},
      {(uint32_t)built.size() + 100, "past the end"},
      {0xFFFFFFFF, "beyond what a seek can reach"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PosixResetBoxes();
    std::string file = built;
    PutLe32(&file, FakeSfx::kConfigOffset + SFXCFG_END_RECORD, c.offset);
    InstallAndOpen(file);
    GuardResult r = RunUnderStartupGuard([] { CheckEndRecord(); });
    EXPECT_TRUE(r.aborted);
    ExpectSingleBox(kDamaged, MB_ICONERROR | MB_OK);
    ReleaseWorkBuffers();
  }
}

// A ZIP64 end record (56 bytes) and its locator (20) in front of the end
// record, whose entry count says ZIP64; locatorTarget is where the locator
// points, relative to the ZIP64 end record.
static std::string WithZip64EndRecords(FakeSfx& sfx, int64_t locatorTarget, const std::string& locatorSignature) {
  std::string built = sfx.Build();
  const uint32_t at = sfx.endRecordOffset;
  std::string record = "PK\x06\x06" + std::string(52, '\0');
  PutLe32(&record, 4, 44);
  std::string locator = locatorSignature + std::string(16, '\0');
  uint64_t target = (uint64_t)((int64_t)at + locatorTarget);
  PutLe32(&locator, 8, (uint32_t)target);
  PutLe32(&locator, 12, (uint32_t)(target >> 32));
  std::string file = built.substr(0, at) + record + locator + built.substr(at);
  PutLe16(&file, at + 76 + 10, 0xFFFF);  // the end record's entry count
  PutLe32(&file, FakeSfx::kConfigOffset + SFXCFG_END_RECORD, at + 76);
  sfx.Reseal(&file);
  return file;
}

TEST_F(SelfCheckTest, Zip64EndRecordMustBeWhereItsLocatorSays) {
  FakeSfx sfx;
  InstallAndOpen(WithZip64EndRecords(sfx, 0, "PK\x06\x07"));
  ExpectPasses(RunUnderStartupGuard([] { CheckEndRecord(); }));
  ReleaseWorkBuffers();
  struct Case {
    int64_t target;
    const char* signature;
    const char* what;
  } cases[] = {
      {0, "PK\x05\x06", "no locator"},
      {1, "PK\x06\x07", "a locator pointing inside the record"},
      {-4, "PK\x06\x07", "a locator pointing in front of it"},
      {56, "PK\x06\x07", "a locator pointing at itself"},
      {(int64_t)1 << 32, "PK\x06\x07", "a locator 4 GiB further on"},
      {-((int64_t)1 << 62), "PK\x06\x07", "a locator far beyond the file (wrapped)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PosixResetBoxes();
    InstallAndOpen(WithZip64EndRecords(sfx, c.target, c.signature));
    GuardResult r = RunUnderStartupGuard([] { CheckEndRecord(); });
    EXPECT_TRUE(r.aborted);
    ExpectSingleBox(kDamaged, MB_ICONERROR | MB_OK);
    ReleaseWorkBuffers();
  }
}

// ---- The block taken from a file ------------------------------------------------------

TEST_F(SelfCheckTest, LoadConfigFromFileCopiesTheFirstBlock) {
  FakeSfx sfx;
  sfx.flags = SFX_AUTO | SFX_CAPTION;
  sfx.strings = {"", "", "", "", "x" + ConfigMarker()};  // a later copy is not the block
  Install(sfx.Build());
  EXPECT_EQ((uint32_t)sfxConfig.archiveStart, sfx.archiveStart);
  EXPECT_EQ((uint32_t)sfxConfig.headerTextOffset, (uint32_t)FakeSfx::kStubSize);
  EXPECT_EQ((uint32_t)sfxConfig.flags, (uint32_t)(SFX_AUTO | SFX_CAPTION));
  EXPECT_EQ((uint32_t)sfxConfig.completeMarker, 0xFFFFu);
  EXPECT_EQ((uint32_t)sfxConfig.stubCrc, sfx.stubCrc);
  EXPECT_EQ((uint32_t)sfxConfig.entryPointRva, 0x1000u);
}

TEST_F(SelfCheckTest, LoadConfigFromFileWithoutBlockLeavesZeros) {
  FakeSfx sfx;
  Install(sfx.Build());
  std::string dir = TempDir("plain");
  WriteFile(dir + "/plain.bin", std::string(300, 'x'));
  EXPECT_FALSE(LoadConfigFromFile((dir + "/plain.bin").c_str()));
  EXPECT_EQ((uint32_t)sfxConfig.archiveStart, 0u);
  EXPECT_EQ((uint32_t)sfxConfig.completeMarker, 0u);
  EXPECT_EQ(ConfigMarker(), std::string("QRV\x01sfx\x02", 8));
  EXPECT_FALSE(LoadConfigFromFile((dir + "/missing.bin").c_str()));
}

// The file is read in pieces and only as far as the block: a block that
// straddles two pieces is found whole, and a marker too near the end of the
// file for its block is none.
TEST_F(SelfCheckTest, LoadConfigFromFileFindsABlockAcrossItsReads) {
  std::string dir = TempDir("pieces");
  std::string block = ConfigMarker();
  for (size_t i = block.size(); i < SFX_CONFIG_SIZE; i++) block += (char)(i * 37 + 1);
  for (size_t lead :
       {(size_t)0, (size_t)65536 - SFX_CONFIG_SIZE / 2, (size_t)65536 - 4, (size_t)65536, (size_t)200000}) {
    SCOPED_TRACE(lead);
    WriteFile(dir + "/sfx.bin", std::string(lead, 'x') + block + std::string(70000, 'y'));
    ASSERT_TRUE(LoadConfigFromFile((dir + "/sfx.bin").c_str()));
    EXPECT_EQ(std::string((const char*)&sfxConfig, SFX_CONFIG_SIZE), block);
  }
  WriteFile(dir + "/cut.bin", std::string(65530, 'x') + block.substr(0, SFX_CONFIG_SIZE - 1));
  EXPECT_FALSE(LoadConfigFromFile((dir + "/cut.bin").c_str()));
}

}  // namespace

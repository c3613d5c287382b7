// Synthetic self-extractor files for the start-up tests, and a fixture that
// installs one as the running executable.
//
// The file is what the stub needs of a real one and no more: a DOS header
// whose PE offset leads to a PE signature, file header, optional header
// (entry point, checksum, image size) and one section header; "code" bytes;
// the configuration block found by its marker; the header text block; and an
// empty ZIP archive (its end record alone).
#pragma once

#include <string>
#include <vector>

#include "format/sfx_config.h"
#include "startup/startup.h"
#include "test_support.h"

struct FakeSfx {
  // Where things lie in the stub part.
  static constexpr uint32_t kPeOffset = 0x80;
  static constexpr uint32_t kEntryPointField = kPeOffset + 24 + 16;
  static constexpr uint32_t kImageSizeField = kPeOffset + 24 + 56;
  static constexpr uint32_t kChecksumField = kPeOffset + 24 + 64;
  static constexpr uint32_t kSectionTable = kPeOffset + 248;      // PE32
  static constexpr uint32_t kSectionTablePlus = kPeOffset + 264;  // PE32+
  static constexpr uint32_t kCodeOffset = 0x200;
  static constexpr uint32_t kConfigOffset = 0x300;
  static constexpr uint32_t kStubSize = 0x400;

  uint32_t flags = 0;
  bool pe32Plus = false;  // the 64-bit stub's headers (x86-64, PE32+)
  uint16_t completeMarker = 0xFFFF;
  uint32_t entryPoint = 0x1000;          // in the PE header
  uint32_t recordedEntryPoint = 0x1000;  // entryPointRva of the block
  bool withStubCrc = true;
  bool withHeaderText = true;
  // The header text block's strings, each written with its NUL.
  std::vector<std::string> strings = {"", "", "", "", ""};

  // Filled by Build().
  uint32_t headerTextOffset = 0;
  uint32_t archiveStart = 0;
  uint32_t endRecordOffset = 0;
  uint32_t stubCrc = 0;

  uint32_t SectionTable() const { return pe32Plus ? kSectionTablePlus : kSectionTable; }

  // The file's bytes, with stubCrc computed as the builder computes it.
  std::string Build();
  // Computes stubCrc again after file was changed (unless withStubCrc is off).
  void Reseal(std::string* file);
};

// CRC-32 of the ZIP format, written out independently of the one under test.
uint32_t ReferenceCrc32(const std::string& bytes, size_t from, size_t to);
// Stores a little-endian value into bytes at offset.
void PutLe32(std::string* bytes, size_t offset, uint32_t value);
void PutLe16(std::string* bytes, size_t offset, uint16_t value);
// The configuration marker, taken from the block in the program's data.
std::string ConfigMarker();

class StartupTest : public SfxTest {
 protected:
  void SetUp() override {
    SfxTest::SetUp();
    ResetSfxConfig();
  }
  void TearDown() override {
    ReleaseWorkBuffers();
    ResetSfxConfig();
    SfxTest::TearDown();
  }

  // Writes bytes as a file of a fresh folder and makes it the running
  // executable: the module file name, exePath and sfxConfig (as the native
  // runner loads it). Returns the file's Windows path.
  std::string Install(const std::string& bytes, const std::string& name = "setup.exe");
  // Install, then open it as the own file.
  void InstallAndOpen(const std::string& bytes);
  // The host path of the installed file.
  std::string hostPath_;
};

// The one box that a fatal start-up failure shows.
void ExpectSingleBox(const std::string& text, UINT type);

/*
 * Shared helpers for the startup tests: little-endian writers, a bitwise CRC-32 to check results
 * against, and FakeSfx, which builds a minimal one-section PE image with optional header text, an
 * empty archive's end record and a filled-in config block, then seals the config's stub CRC.
 * StartupTest installs such bytes as the running program's own file and loads their config.
 * InstallAndOpen then opens that file under the startup guard. ExpectSingleBox checks that exactly
 * one message box was shown.
 */
#include "startup_fixture.h"

#include <string.h>

#include "startup/startup.h"

void PutLe32(std::string* bytes, size_t offset, uint32_t value) {
  // Least significant byte first: 0x11223344 is written as 44 33 22 11.
  for (int i = 0; i < 4; i++) (*bytes)[offset + i] = (char)(value >> (8 * i));
}

void PutLe16(std::string* bytes, size_t offset, uint16_t value) {
  (*bytes)[offset] = (char)value;
  (*bytes)[offset + 1] = (char)(value >> 8);
}

uint32_t ReferenceCrc32(const std::string& bytes, size_t from, size_t to) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = from; i < to; i++) {
    crc ^= (uint8_t)bytes[i];
    // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // XORed in without a branch.
    for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

std::string ConfigMarker() {
  std::string marker;
  for (int i = 0; i < 8; i++) marker += (char)sfxConfig.marker[i];
  return marker;
}

std::string FakeSfx::Build() {
  std::string f(kStubSize, '\0');
  f[0] = 'M';
  f[1] = 'Z';
  PutLe32(&f, 0x3C, kPeOffset);
  memcpy(&f[kPeOffset], "PE\0\0", 4);
  PutLe16(&f, kPeOffset + 4, pe32Plus ? 0x8664 : 0x14C);  // x86-64 or i386
  PutLe16(&f, kPeOffset + 6, 1);                          // one section
  PutLe16(&f, kPeOffset + 20, pe32Plus ? 240 : 224);      // optional header size
  PutLe16(&f, kPeOffset + 24, pe32Plus ? 0x20B : 0x10B);  // PE32+ or PE32
  PutLe32(&f, kEntryPointField, entryPoint);
  PutLe32(&f, kImageSizeField, 0x3000);
  PutLe32(&f, kChecksumField, 0x1234);
  memcpy(&f[SectionTable()], ".text", 5);
  // Position-dependent bytes fill the code region up to the config block, so the stub CRC depends
  // on each of them.
  for (uint32_t i = kCodeOffset; i < kConfigOffset; i++) f[i] = (char)(i * 7 + 3);

  std::string text;
  if (withHeaderText)
    for (const std::string& s : strings) text += s + '\0';
  headerTextOffset = withHeaderText ? kStubSize : 0;
  archiveStart = kStubSize + (uint32_t)text.size();
  // The archive is empty: its 22-byte end record is the first thing at archiveStart.
  endRecordOffset = archiveStart;
  f += text;
  std::string endRecord = "PK\x05\x06";
  endRecord += std::string(18, '\0');
  f += endRecord;

  std::string block = ConfigMarker() + std::string(SFX_CONFIG_SIZE - 8, '\0');
  PutLe32(&block, SFXCFG_ARCHIVE_START, archiveStart);
  PutLe32(&block, SFXCFG_HEADER_TEXT, headerTextOffset);
  PutLe32(&block, SFXCFG_END_RECORD, endRecordOffset);
  PutLe32(&block, SFXCFG_FLAGS, flags);
  PutLe16(&block, SFXCFG_COMPLETE, completeMarker);
  PutLe32(&block, SFXCFG_ENTRY_POINT, recordedEntryPoint);
  f.replace(kConfigOffset, block.size(), block);

  // Reseal comes last, once the config block holding the CRC field is in place.
  Reseal(&f);
  return f;
}

void FakeSfx::Reseal(std::string* file) {
  // The field itself counts as zero; with SFX_CRC_FROM_SECTIONS the region
  // begins at the section table.
  PutLe32(file, kConfigOffset + SFXCFG_STUB_CRC, 0);
  size_t from = (flags & SFX_CRC_FROM_SECTIONS) ? SectionTable() : 0;
  // Without withStubCrc the field stays 0, and stubCrc records 0.
  stubCrc = withStubCrc ? ReferenceCrc32(*file, from, archiveStart) : 0;
  PutLe32(file, kConfigOffset + SFXCFG_STUB_CRC, stubCrc);
}

std::string StartupTest::Install(const std::string& bytes, const std::string& name) {
  hostPath_ = TempDir("exe") + "/" + name;
  WriteFile(hostPath_, bytes);
  std::string windowsPath = PosixWindowsPath(hostPath_);
  PosixSetModuleFileName(windowsPath);
  strncpy(state.exePath, windowsPath.c_str(), EXE_PATH_SIZE - 1);
  LoadConfigFromFile(hostPath_.c_str());
  return windowsPath;
}

void StartupTest::InstallAndOpen(const std::string& bytes) {
  Install(bytes);
  // Under the guard, an abort is caught and reported in r instead of ending the test.
  GuardResult r = RunUnderStartupGuard([] { OpenOwnFile(); });
  ASSERT_FALSE(r.aborted);
}

void ExpectSingleBox(const std::string& text, UINT type) {
  // If the count is not exactly one, the checks below are skipped.
  ASSERT_EQ(PosixTranscript().size(), 1u);
  const BoxRecord& box = PosixTranscript()[0];
  EXPECT_EQ(box.text, text);
  EXPECT_EQ(box.type, type);
  EXPECT_EQ(box.title, "Sorvex Self-Extractor");
  EXPECT_FALSE(box.hasOwner);
}

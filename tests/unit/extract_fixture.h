// Shared fixture of the extraction tests: raw ZIP archives built byte by
// byte (so that every field, and every damage, is the test's choice), a
// drive D: over a fresh host folder, and the work buffers that start-up
// would allocate.
#pragma once

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "codec/crc32.h"
#include "extract/run_extraction.h"
#include "format/sfx_config.h"
#include "test_support.h"
#include "ui/run_view.h"

// CRC-32 of bytes, independent of the system's register.
inline uint32_t Crc32Of(const std::string& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : data) {
    crc ^= c;
    for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// One local entry as it will be written; every field can be set apart from
// what the data would give.
struct ZipEntry {
  std::string name;
  std::string data;  // the stored bytes, as they stand in the archive
  uint16_t flags = 0;
  uint16_t method = 0;
  uint16_t time = 0x6000;  // 12:00:00
  uint16_t date = 0x5A21;  // 2025-01-01
  uint32_t crc = 0;
  uint32_t compressedSize = 0;
  uint32_t uncompressedSize = 0;
  std::string extra;
  std::string descriptor;               // bytes written after the data (bit 3 entries)
  uint16_t centralNameLength = 0xFFFF;  // as the central record claims it
};

// Builds a stored entry with its true CRC and sizes.
inline ZipEntry Stored(const std::string& name, const std::string& data) {
  ZipEntry e;
  e.name = name;
  e.data = data;
  e.crc = Crc32Of(data);
  e.compressedSize = e.uncompressedSize = (uint32_t)data.size();
  return e;
}

inline std::string Le16(uint16_t v) { return std::string{(char)(v & 0xFF), (char)(v >> 8)}; }
inline std::string Le32(uint32_t v) { return Le16((uint16_t)v) + Le16((uint16_t)(v >> 16)); }

// A Unicode Path extra field (0x7075) naming utf8 for the name as stored,
// whose CRC-32 it carries.
inline std::string UnicodePath(const std::string& stored, const std::string& utf8, uint8_t version = 1) {
  std::string data = std::string(1, (char)version) + Le32(Crc32Of(stored)) + utf8;
  return Le16(0x7075) + Le16((uint16_t)data.size()) + data;
}

struct ZipImage {
  std::string bytes;
  size_t centralStart = 0;  // offset of the first central record
  size_t endStart = 0;      // offset of the end record
};

// Local entries, then the central directory, then the end record.
inline ZipImage BuildZip(const std::vector<ZipEntry>& entries) {
  ZipImage z;
  std::vector<size_t> offsets;
  for (const ZipEntry& e : entries) {
    offsets.push_back(z.bytes.size());
    z.bytes += std::string("PK\3\4") + Le16(20) + Le16(e.flags) + Le16(e.method) + Le16(e.time) + Le16(e.date) +
               Le32(e.crc) + Le32(e.compressedSize) + Le32(e.uncompressedSize) + Le16((uint16_t)e.name.size()) +
               Le16((uint16_t)e.extra.size()) + e.name + e.extra + e.data + e.descriptor;
  }
  z.centralStart = z.bytes.size();
  for (size_t i = 0; i < entries.size(); i++) {
    const ZipEntry& e = entries[i];
    uint16_t nameLength = e.centralNameLength != 0xFFFF ? e.centralNameLength : (uint16_t)e.name.size();
    std::string name = e.name;
    name.resize(nameLength, 'n');
    z.bytes += std::string("PK\1\2") + Le16(20) + Le16(20) + Le16(e.flags) + Le16(e.method) + Le16(e.time) +
               Le16(e.date) + Le32(e.crc) + Le32(e.compressedSize) + Le32(e.uncompressedSize) + Le16(nameLength) +
               Le16(0) + Le16(3) + Le16(0) + Le16(0) + Le32(0) + Le32((uint32_t)offsets[i]) + name + "c!c";
  }
  z.endStart = z.bytes.size();
  uint32_t centralSize = (uint32_t)(z.endStart - z.centralStart);
  z.bytes += std::string("PK\5\6") + Le16(0) + Le16(0) + Le16((uint16_t)entries.size()) +
             Le16((uint16_t)entries.size()) + Le32(centralSize) + Le32((uint32_t)z.centralStart) + Le16(5) + "hello";
  return z;
}

class ExtractTest : public SfxTest {
 protected:
  void SetUp() override {
    SfxTest::SetUp();
    BuildCrc32Table();
    memcpy(state.sigLocal, "PK\3\4", 4);
    memcpy(state.sigDescriptor, "PK\7\x08", 4);
    memcpy(state.sigCentral, "PK\1\2", 4);
    memcpy(state.sigEnd, "PK\5\6", 4);
    memcpy(state.sigSpanMarker, "PK00", 4);
    state.inputBuffer = (BYTE*)calloc(1, INPUT_ALLOC);
    state.OutputStage = (BYTE*)calloc(1, CHUNK_ALLOC);
    state.SlideWindow = (BYTE*)calloc(1, WINDOW_ALLOC);
    state.waitCursor = (HCURSOR)0x11;
    state.arrowCursor = (HCURSOR)0x22;
    // Every reading of the clock, one per block written, counts as a pump
    // interval of work: a run pumps after every block. The cadence tests
    // (ui_run_view_test.cpp) set the clock their own way.
    PosixSetWorkStep(PUMP_INTERVAL);
    root_ = TempDir("d");
    PosixMapDrive('D', root_);
    strcpy(state.unzipFolder, "D:\\out");
    strcpy(state.exePath, "D:\\setup.exe");
    ResetSfxConfig();
  }
  void TearDown() override {
    if (state.archiveFile) _lclose(state.archiveFile);
    if (state.outputFile) _lclose(state.outputFile);
    free(state.inputBuffer);
    free(state.OutputStage);
    free(state.SlideWindow);
    ResetSfxConfig();
    SfxTest::TearDown();
  }

  // Writes the archive as D:\setup.exe behind `lead` bytes of stub and opens
  // it as the running program's own file.
  void OpenArchive(const std::string& archive, size_t lead = 0) {
    WriteFile(root_ + "/setup.exe", std::string(lead, 'S') + archive);
    state.archiveFile = _lopen("D:\\setup.exe", OF_READ | OF_SHARE_DENY_WRITE);
    ASSERT_GT(state.archiveFile, 0);
    sfxConfig.archiveStart = (uint32_t)lead;
  }

  // A fresh case inside one test: no Unzip To folder on disk, no boxes, no
  // faults, and the archive reopened.
  void StartOver(const std::string& archive) {
    std::filesystem::remove_all(Host("out"));
    PosixResetBoxes();
    PosixClearFaults();
    if (state.archiveFile) _lclose(state.archiveFile);
    OpenArchive(archive);
  }

  // RunExtraction as the Unzip command starts it, under the start-up guard.
  int Run() {
    int code = -1;
    GuardResult outer = RunUnderStartupGuard([&] { code = RunExtraction(); });
    EXPECT_FALSE(outer.aborted) << "an abort escaped the run guard";
    EXPECT_FALSE(state.extracting);
    EXPECT_FALSE(state.runGuardActive);
    EXPECT_EQ(state.outputFile, 0);
    return code;
  }

  // A run of archive over an empty drive folder; returns the paths left on
  // the drive outside the Unzip To folder (the archive's own file aside).
  std::vector<std::string> RunLeavingOutside(const std::string& archive) {
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    PosixResetBoxes();
    if (state.archiveFile) _lclose(state.archiveFile);
    OpenArchive(archive);
    int code = Run();
    EXPECT_TRUE(code == 0 || code == 2);
    std::vector<std::string> outside;
    for (const std::string& path : Tree())
      if (path != "setup.exe" && path.rfind("out/", 0) != 0) outside.push_back(path);
    return outside;
  }

  int RunArchive(const std::vector<ZipEntry>& entries) {
    OpenArchive(BuildZip(entries).bytes);
    return Run();
  }

  // Texts of the boxes shown, in order.
  static std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const BoxRecord& b : PosixTranscript()) texts.push_back(b.text);
    return texts;
  }

  // Every file and folder below the drive's folder, as relative paths
  // (folders with a trailing '/'), sorted.
  std::vector<std::string> Tree() const {
    std::vector<std::string> out;
    for (auto& e : std::filesystem::recursive_directory_iterator(root_)) {
      std::string rel = std::filesystem::relative(e.path(), root_).string();
      out.push_back(e.is_directory() ? rel + "/" : rel);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  std::string Host(const std::string& relative) const { return root_ + "/" + relative; }

  std::string root_;
};

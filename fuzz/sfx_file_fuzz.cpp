// Fuzz target: the whole start-up and extraction of a self-extractor file.
//
// The input is laid out as the configuration fields that matter, the header
// text block and the archive:
//   u32 flags | u32 totalSize | u32 end-record selector | u16 text length |
//   header text | archive
// It is put behind a small PE stub of its own with the stub CRC switched off
// (stubCrc 0), so that mutations reach the parsers behind it, and run as the
// native runner runs a file: SfxMain, the Unzip command with a password at
// hand, the overwrite check box as the file's flags set it, boxes answered
// as a cautious user would (No to an overwrite question: the entry's data is
// skipped).
//   - Nothing may crash, hang or touch memory it does not own (ASan, UBSan).
//     A run ends in milliseconds; fuzz/run.sh gives each input a few seconds,
//     after which libFuzzer reports it as a hang.
//   - Nothing may be written outside the Unzip To folder.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "format/sfx_config.h"
#include "platform/posix/posix_control.h"
#include "startup/entry.h"
#include "startup/startup.h"
#include "state/extract_state.h"

namespace {

const uint32_t kPeOffset = 0x80, kConfigOffset = 0x300, kStubSize = 0x400, kEntryPoint = 0x1000;

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
void Put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) s[at + i] = (char)(v >> (8 * i));
}
void Put16(std::string& s, size_t at, uint16_t v) {
  s[at] = (char)v;
  s[at + 1] = (char)(v >> 8);
}

std::string Stub(const uint8_t* marker) {
  std::string f(kStubSize, '\0');
  f[0] = 'M';
  f[1] = 'Z';
  Put32(f, 0x3C, kPeOffset);
  memcpy(&f[kPeOffset], "PE\0\0", 4);
  Put16(f, kPeOffset + 4, 0x14C);
  Put16(f, kPeOffset + 6, 1);
  Put16(f, kPeOffset + 20, 224);
  Put16(f, kPeOffset + 24, 0x10B);
  Put32(f, kPeOffset + 24 + 16, kEntryPoint);
  memcpy(&f[kConfigOffset], marker, SFX_MARKER_SIZE);
  return f;
}

std::string& Folder() {
  static std::string folder = [] {
    char pattern[] = "/tmp/sfx-file-fuzz-XXXXXX";
    return std::string(mkdtemp(pattern));
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 14) return 0;
  static uint8_t marker[SFX_MARKER_SIZE];
  static bool haveMarker = false;
  if (!haveMarker) {
    for (int i = 0; i < SFX_MARKER_SIZE; i++) marker[i] = sfxConfig.marker[i];
    haveMarker = true;
  }
  uint32_t flags = Le32(data), totalSize = Le32(data + 4), endSelector = Le32(data + 8);
  size_t textLength = (size_t)(data[12] | data[13] << 8);
  data += 14;
  size -= 14;
  if (textLength > size) textLength = size;
  std::string text((const char*)data, textLength), archive((const char*)data + textLength, size - textLength);

  std::string file = Stub(marker) + text + archive;
  uint32_t archiveStart = kStubSize + (uint32_t)text.size();
  // The end record: none, or an offset somewhere in (or just past) the archive.
  uint32_t endRecord = endSelector == 0 ? 0 : archiveStart + (endSelector - 1) % ((uint32_t)archive.size() + 8);
  size_t c = kConfigOffset;
  Put32(file, c + SFXCFG_STUB_CRC, 0);
  Put32(file, c + SFXCFG_ARCHIVE_START, archiveStart);
  Put32(file, c + SFXCFG_HEADER_TEXT, text.empty() ? 0 : kStubSize);
  Put32(file, c + SFXCFG_END_RECORD, endRecord);
  Put32(file, c + SFXCFG_TOTAL_SIZE, totalSize);
  Put32(file, c + SFXCFG_FLAGS, flags);
  Put16(file, c + SFXCFG_COMPLETE, 0xFFFF);
  Put32(file, c + SFXCFG_ENTRY_POINT, kEntryPoint);

  namespace fs = std::filesystem;
  const std::string root = Folder(), exe = root + "/setup.exe", out = root + "/out";
  fs::remove_all(out);
  FILE* f = fopen(exe.c_str(), "wb");
  if (!f) abort();
  fwrite(file.data(), 1, file.size(), f);
  fclose(f);

  ResetExtractState();
  PosixResetPlatform();
  if (!LoadConfigFromFile(exe.c_str())) abort();
  PosixSetModuleFileName(PosixWindowsPath(exe));
  // The user types the folder, presses Unzip (unless the file does that
  // itself) and answers the password dialog.
  enum { ID_UNZIP = 1, ID_FOLDER = 106, ID_PASSWORD = 402 };
  PosixAddUserStep(PosixType(ID_FOLDER, PosixWindowsPath(out)));
  PosixAddUserStep([](HWND dialog) {
    if (!state.autoMode) PosixClick(ID_UNZIP)(dialog);
  });
  PosixAddUserStep(PosixType(ID_PASSWORD, "fuzz"), ID_PASSWORD);
  PosixAddUserStep(PosixClick(IDOK), ID_PASSWORD);
  char tail[] = "";
  SfxMain(nullptr, tail);
  ReleaseStartupState();

  // Only the program and the Unzip To folder are there.
  for (const auto& entry : fs::directory_iterator(root)) {
    std::string name = entry.path().filename().string();
    if (name != "setup.exe" && name != "out") {
      fprintf(stderr, "written outside the Unzip To folder: %s\n", name.c_str());
      abort();
    }
  }
  return 0;
}

// SfxConfig: the configuration block that the builder fills inside the stub's
// initialised data. It is found in the file by its marker and read in place
// from the loaded image. All integers are little-endian; the block is packed.
#pragma once

#include <stdint.h>

// Option bits of the flags word.
enum SfxFlags : uint32_t {
  SFX_OVERWRITE = 0x2,
  SFX_CAPTION = 0x10,
  SFX_PASSWORD = 0x100,
  SFX_AUTO = 0x200,
  SFX_CRC_FROM_SECTIONS = 0x800,
  SFX_SPANNED = 0x1000,
  SFX_EXE_VOLUMES = 0x8000,
  SFX_TITLE_FROM_CAPTION = 0x40000,
  SFX_STARTUP_BUTTONS = 0x80000,
  SFX_STARTUP_OKCANCEL = 0x100000,
  SFX_TEXTS_UTF8 = 0x200000,  // the header texts are stored as UTF-8
  // Delivering software: header string 2 names a program to run after a run
  // that extracted every entry; extraction into a new private folder under
  // the user's temporary folder, removed afterwards; no window and no box.
  SFX_RUN = 0x400000,
  SFX_TEMP = 0x800000,
  SFX_SILENT = 0x1000000,
};

// The marker that identifies the block in the file, as an 8-byte string
// literal (its NUL not counted). The stub itself never uses it as a constant:
// the block in its data must be the only copy of these bytes in its image, so
// code in the stub reads sfxConfig.marker. The builder and its read-back use
// the literal.
#define SFX_CONFIG_MARKER "QRV\x01sfx\x02"
enum { SFX_MARKER_SIZE = 8 };

// The header text block that follows the stub: five NUL-terminated strings
// (folder, the program to run or unused, start-up message, caption, info).
// The longest text of each that the stub keeps, without its NUL, and the
// longest block it reads.
enum {
  HEADER_FOLDER_LIMIT = 260,
  HEADER_RUN_LIMIT = 511,
  HEADER_MESSAGE_LIMIT = 513,
  HEADER_CAPTION_LIMIT = 64,
  HEADER_INFO_LIMIT = 511,
  HEADER_TEXT_LIMIT = 1256,
};

// Offsets of the fields inside the block (for the builder and the tests).
enum {
  SFX_CONFIG_SIZE = 58,
  SFXCFG_MARKER = 0,
  SFXCFG_STUB_CRC = 8,
  SFXCFG_ARCHIVE_START = 12,
  SFXCFG_HEADER_TEXT = 16,
  SFXCFG_END_RECORD = 20,
  SFXCFG_TOTAL_SIZE = 24,
  SFXCFG_FLAGS = 28,
  SFXCFG_TOTAL_SIZE_HIGH = 32,
  SFXCFG_LANGUAGES = 36,
  SFXCFG_COMPLETE = 42,
  SFXCFG_ENTRY_POINT = 54,
};

#pragma pack(push, 1)
struct SfxConfig {
  uint8_t marker[8];          // "QRV" 0x01 "sfx" 0x02
  uint32_t stubCrc;           // 0 = no stub CRC test
  uint32_t archiveStart;      // first local header; end of the CRC region
  uint32_t headerTextOffset;  // 0 = no header text
  uint32_t endRecordOffset;   // 0 = no end-record test
  uint32_t totalSize;         // sum of the uncompressed sizes
  uint32_t flags;             // SfxFlags
  // The high 32 bits of the total: totals of 4 GiB and more. Taken from the
  // first four of what were ten reserved bytes, which every file built before
  // holds as zeros, so those files read the total they always had.
  uint32_t totalSizeHigh;
  // The language block's file offset (format/language_block.h); 0, as in
  // every file built before, for a file that speaks English only.
  uint32_t languagesOffset;
  uint8_t reserved1[2];
  uint16_t completeMarker;  // non-zero once the builder completed the file
  uint8_t reserved2[10];
  uint32_t entryPointRva;  // entry point recorded by the builder
};
#pragma pack(pop)

static_assert(sizeof(SfxConfig) == SFX_CONFIG_SIZE, "SfxConfig is packed");

// The block itself. In the stub it lives in initialised data with zeros in
// every per-file field; the builder patches the file. The native runner
// copies the block of the file it runs into it before start-up
// (LoadConfigFromFile), since there is no loaded image to read.
extern volatile SfxConfig sfxConfig;

// The sum of the uncompressed sizes, both halves of it.
inline uint64_t ConfigTotalSize() { return ((uint64_t)sfxConfig.totalSizeHigh << 32) | sfxConfig.totalSize; }

// Native only: finds the block in the file at path by its marker and copies
// it into sfxConfig. Returns false when the file cannot be read or has no
// marker (sfxConfig then stays zero).
bool LoadConfigFromFile(const char* path);

// builder/command: the sorvex-build command, its options and what it does.
//
// The read-back: checks a finished self-extractor file against what the
// builder meant to write, the way the stub and an ordinary ZIP reader will
// see it. Any difference throws BuildError.
#pragma once

#include <stdint.h>

#include <string>

struct ExpectedFile {
  uint32_t configOffset = 0;
  uint32_t sectionCount = 0;  // including _sorvex_
  uint32_t archiveStart = 0;
  uint32_t headerTextOffset = 0;
  uint32_t endRecordOffset = 0;
  uint64_t archiveEnd = 0;  // past the end record's comment: zeros follow
  uint64_t totalSize = 0;
  uint32_t flags = 0;
  bool stubCrc = false;          // a stub CRC is present
  std::string headerText;        // and the language block behind it
  uint32_t languagesOffset = 0;  // 0: none
  size_t entries = 0;
};

void VerifyOutput(const std::string& path, const ExpectedFile& expected);

class MappedFile;
// What a finished file says of itself: its configuration block, its header
// text and its archive (the entry count and the total size from the
// central directory). For checking a file built elsewhere (--list).
ExpectedFile ExpectationsOf(const MappedFile& file);

// builder/command: the sorvex-build command, its options and what it does.
//
// Turns a ZIP archive or a folder into a self-extractor: a copy of the stub
// with a new last section `_sorvex_` that holds the header text block and
// the archive, the configuration block filled, the stub CRC and the PE
// checksum computed, and the whole file read back and checked before it is
// put in place.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "command/signing.h"

#include "compress/entry_pieces.h"
#include "pe/stub_resources.h"
#include "zip/folder_source.h"

struct BuildOptions {
  std::string input;  // ZIP file or folder
  std::string output;
  std::string stub;
  std::string arch;  // "x86" or "x64" when asked for: the stub must be of that kind
  // Header text strings 1, 3, 4 and 5, and string 2: the program to run
  // after extraction with its arguments (with SFX_RUN; else empty).
  std::string folder, message, caption, info, run;
  unsigned textCodePage = 0;      // those texts are UTF-8, stored in this Windows code page; 0: as given
  unsigned nameCodePage = 437;    // the OEM code page of unmarked names made on DOS or Windows
  bool keepNames = false;         // keep such names' bytes, unconverted
  uint32_t flags = 0;             // SfxFlags
  bool noCrc = false;             // leave stubCrc 0 (no stub CRC test)
  bool noPasswordPrompt = false;  // keep SFX_PASSWORD off even for encrypted entries
  FolderTimes times;              // how a folder's file times are taken
  bool progress = false;          // draw the progress line on stderr
  SigningOptions signing;         // sign the finished file when a certificate is given
  uint64_t spanSize = 0;          // a spanned set of disks of this size (span_writer.h); 0: one file
  bool exeVolumes = false;        // in a spanned set, every volume is named NAME.EXE
  ResourceOptions resources;      // the stub's manifest, version details and icon as asked for
  // How a folder's files are compressed.
  CompressionOptions compression;
  std::string encrypt;       // "aes256": every file entry is encrypted (AE-2); "" leaves them
  std::string passwordFile;  // its first line is the password for --encrypt
  // The languages the file speaks besides its stub's English (--languages,
  // command/languages.h); empty: every language the builder knows.
  std::vector<std::string> languages;
};

struct BuildReport {
  std::string arch;  // the stub's kind, "x86" or "x64"
  size_t entries = 0;
  uint32_t archiveStart = 0;
  uint32_t endRecordOffset = 0;
  uint64_t totalSize = 0;
  uint32_t stubCrc = 0;
  uint64_t fileSize = 0;
};

// Refuses (BuildError) a --run command that the stub would not start
// (JudgeRunCommand, format/run_command.h): a program (its first word, quoted
// when it holds spaces) that is empty, absolute, climbs out of the extraction
// folder, is not a .exe, .msi, .cmd or .bat file, or has a name that cannot
// be run.
void CheckRunCommand(const std::string& command);

// Throws BuildError for every refusal and failure; nothing is then left at
// options.output (an existing file there is untouched).
BuildReport BuildSelfExtractor(const BuildOptions& options);

// builder/zip: reading and writing ZIP archives, entry names included.
//
// Writes an archive into the output file, from the current position on: the
// local headers with their data (copied from the input image, or read from
// the files of a folder and deflated on every core, entry_pieces.h), the
// central directory and the end record. Offsets in the written records are positions in the output file,
// so an ordinary ZIP reader can open the finished self-extractor directly.
#pragma once

#include <stdint.h>

#include "command/progress.h"
#include "compress/entry_pieces.h"
#include "io/file_io.h"
#include "zip/aes_entry.h"
#include "zip/zip_model.h"

struct ArchiveLayout {
  uint64_t start = 0;  // first local header (central directory if none)
  uint64_t centralOffset = 0;
  uint64_t endRecordOffset = 0;
  uint64_t end = 0;  // just past the end record's comment
  uint64_t totalUncompressed = 0;
};

// The bytes of an entry's data that the writer reads: the compressed data of
// an input archive's entry, the file of a folder entry.
uint64_t SourceDataSize(const ZipEntry& e);

// The bytes the archive will take when every entry's compressed size is
// known (an input archive); for folder entries their uncompressed size is
// counted, which bounds what they can take (see WriteFileData).
uint64_t ArchiveSizeBound(const ZipArchive& archive);

// Sets e.zip64 when a size of the entry may reach 0xFFFFFFFF once written
// (encrypted adds what encryption may add to its data).
void DecideZip64(ZipEntry& e, bool encrypted);

// Refuses an output that would end past limit, naming --span as the way.
void CheckOutputLimit(uint64_t position, uint64_t limit);

// image holds the input archive (null for a folder). The archive must end at
// or below limit (a file offset); otherwise the write is refused. A folder's
// files are compressed as compression says. progress hears of every entry
// and of the data read for it. With an encryptor, every file entry is
// encrypted (AE-2) after its data is written.
ArchiveLayout WriteArchive(OutputFile& out, ZipArchive& archive, const uint8_t* image, uint64_t limit,
                           const CompressionOptions& compression, Progress& progress,
                           AesEncryptor* encryptor = nullptr);

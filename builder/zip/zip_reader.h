// builder/zip: reading and writing ZIP archives, entry names included.
//
// Reads the structure of a ZIP archive held in memory: the end record, the
// central directory and every local header it points at. Everything the stub
// could not extract is refused here, before a byte of output is written.
//
// Data in front of the archive (a prepended program, or any other bytes) is
// allowed. Its central directory then either records offsets within the whole
// file, or offsets counted from the first local header as if the prepended
// bytes were not there; both are recognised by comparing where the central
// directory really lies with where the end record says it lies.
#pragma once

#include <stdint.h>

#include <string>

#include "zip/zip_model.h"

struct ZipImage {
  ZipArchive archive;          // entries in file order; localOffset is real
  uint64_t archiveStart = 0;   // first local header (central directory if none)
  uint64_t centralOffset = 0;  // where the central directory really lies
  uint64_t centralSize = 0;
  uint64_t endRecordOffset = 0;
  uint64_t archiveEnd = 0;   // just past the end record's comment
  uint64_t offsetShift = 0;  // real offset - recorded offset
};

// How closely each local header must repeat its central record. Name (but
// for '/' against '\\'), method, flags, CRC-32 and sizes are compared, and
// the first field that differs is refused, named with both values.
enum LocalHeaders {
  // An archive as writers leave it: a header followed by a data descriptor
  // may hold 0 for the sizes and anything for the CRC-32 (they were not
  // known yet when it was written), and sizes at 0xFFFFFFFF are read from
  // its ZIP64 record.
  LOCAL_AS_WRITERS_LEAVE_THEM,
  // A self-extractor's archive: the stub reads the local header alone, so
  // every field must be the central one as it stands.
  LOCAL_AS_THE_STUB_READS_THEM,
};

// label names the file in messages.
ZipImage ReadZipImage(const uint8_t* data, uint64_t size, const std::string& label,
                      LocalHeaders local = LOCAL_AS_WRITERS_LEAVE_THEM);

// True when the extra field holds a record with this id.
bool ExtraHasRecord(const std::string& extra, uint16_t id);

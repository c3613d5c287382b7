// The ZIP records as the walker and the entry extraction read them: field
// offsets (counted from the byte after the 4-byte signature), record sizes
// and the little-endian field reads. Layouts follow PKWARE's application
// note (APPNOTE).
#pragma once

#include <stdint.h>

#include "format/byte_order.h"

// Local file header, LOCAL_HEADER_SIZE (26) bytes after its signature.
enum {
  LH_FLAGS = 2,          // u16 bit 0: encrypted; bit 3: data descriptor follows
  LH_METHOD = 4,         // u16 0 stored, 8 deflated
  LH_TIME = 6,           // u16 DOS time
  LH_DATE = 8,           // u16 DOS date
  LH_CRC = 10,           // u32 CRC-32 of the uncompressed data
  LH_COMPRESSED = 14,    // u32 compressed size (encryption header included)
  LH_UNCOMPRESSED = 18,  // u32 uncompressed size
  LH_NAME_LENGTH = 22,   // u16
  LH_EXTRA_LENGTH = 24,  // u16
};

enum {
  FLAG_ENCRYPTED = 0x1,
  FLAG_DESCRIPTOR = 0x8,
  METHOD_STORED = 0,
  METHOD_DEFLATED = 8,
  DESCRIPTOR_SIZE = 16,    // signature, CRC-32, compressed and uncompressed size
  DESCRIPTOR64_SIZE = 24,  // the same with 64-bit sizes (entries with a ZIP64 field)
};

// ZIP64. A 32-bit size or offset of 0xFFFFFFFF (a 16-bit count of 0xFFFF)
// stands for a 64-bit value in the entry's ZIP64 extra field, or in the
// ZIP64 end record, which a locator just in front of the classic end record
// points at.
enum {
  ZIP64_EXTRA_ID = 0x0001,
  ZIP64_SIZE_MARK = 0xFFFFFFFF,
  ZIP64_COUNT_MARK = 0xFFFF,
  ZIP64_END_SIZE_FIELD = 8,  // u64 after its signature: the bytes of the record that follow
  ZIP64_LOCATOR_SIZE = 16,   // after its signature: u32 disk, u64 offset of the ZIP64 end record, u32 disks
  ZIP64_LOCATOR_OFFSET = 4,
  ZIP64_END_RECORD_SIZE = 52,  // the fixed part after its signature
};
// The sizes of an entry as its local header gives them: sizes[0] the
// uncompressed and sizes[1] the compressed 32-bit field on entry; each one at
// ZIP64_SIZE_MARK takes the next of the count values of the header's ZIP64
// field, the uncompressed size first. False when such a field finds no value
// left (the header says ZIP64, and its field is missing or too short); that
// size then stays at the mark. The stub and the builder, which holds a
// header to what the stub will read, resolve the sizes by this one rule.
inline bool ResolveZip64Sizes(uint64_t sizes[2], const uint64_t* values, int count) {
  int next = 0;
  for (int i = 0; i < 2; i++) {
    if (sizes[i] != ZIP64_SIZE_MARK) continue;
    if (next >= count) return false;
    sizes[i] = values[next++];
  }
  return true;
}

// The classic end record, from the byte after its signature.
enum {
  ER_ENTRIES_ON_DISK = 4,  // u16
  ER_ENTRIES = 6,          // u16
  ER_CENTRAL_SIZE = 8,     // u32
  ER_CENTRAL_OFFSET = 12,  // u32
};

// Central-directory file header: 42 bytes after its signature.
enum {
  CENTRAL_RECORD_SIZE = 42,
  CD_NAME_LENGTH = 24,
  CD_EXTRA_LENGTH = 26,
  CD_COMMENT_LENGTH = 28,
};

// End-of-central-directory record: 18 bytes after its signature (its
// comment length, at 16, is not needed: the walk ends at the record).
enum {
  END_RECORD_SIZE = 18,
};

// Codes that ReadError shows after the "Error reading" text: which read came
// back short.
enum {
  READ_ERROR_NAME = 1,                  // an entry name, local or central
  READ_ERROR_ENTRY_DATA = 2,            // a chunk of entry data
  READ_ERROR_LOCAL_HEADER_SPANNED = 3,  // a local header, again after the next disk
  READ_ERROR_LOCAL_HEADER = 4,          // a local header, not spanned
  READ_ERROR_CENTRAL_RECORD = 6,        // the 42 bytes of a central record
  READ_ERROR_END_RECORD = 7,            // the 18 bytes of the end record
  READ_ERROR_SIGNATURE_SPANNED = 8,     // a signature, again after the next disk
  READ_ERROR_SIGNATURE = 9,             // a signature, not spanned
  READ_ERROR_ENCRYPTION_HEADER = 14,    // the 12-byte header of an encrypted entry
};

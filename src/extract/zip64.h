// ZIP64 in local headers: the 64-bit sizes of an entry whose 32-bit fields
// are 0xFFFFFFFF, and the records that a ZIP64 archive puts in front of its
// end record.
#pragma once

#include <stdint.h>

#include "platform/platform.h"

// Reads the values of the entry's ZIP64 field (size bytes of data at the
// archive position): up to two 64-bit values, into state.zip64Values, and
// sets state.entryZip64. Returns the bytes of the field left unread.
UINT TakeZip64Field(UINT size);

// The entry's sizes from its local header: a 32-bit field of 0xFFFFFFFF
// takes the next value of the ZIP64 field (the uncompressed size comes
// first). False when such a field has no value to take: the header says
// ZIP64 and the field is missing or too short.
bool ResolveEntrySizes(const BYTE* localHeader, uint64_t* uncompressed, uint64_t* compressed);

// The walk's step over the ZIP64 end record (its size field, then as many
// bytes as that says) or its locator, the signature already read. True when
// signature is one of the two.
bool SkipZip64Record(const BYTE* signature);

// Whether signature is "PK" 6 6 (last 6: the ZIP64 end record) or "PK" 6 7
// (last 7: its locator). Tested byte by byte from sigEnd: the image holds no
// complete signature.
enum { ZIP64_END_LAST = 6, ZIP64_LOCATOR_LAST = 7 };
bool IsZip64Signature(const BYTE* signature, BYTE last);

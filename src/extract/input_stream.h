// ArchiveInput: the byte source of both decoders.
//
// A 2048-byte chunk buffer over the archive file, refilled on demand,
// bounded by the bytes the current entry still has (compressedLeft), and
// decrypted in place right after each read when the entry is encrypted. The
// same fetch serves in-memory sources: point inputPos at the bytes and set
// inputLeft to their full count (no byte handed out yet).
#pragma once

#include <stdint.h>

enum { BYTE_DELIVERED = 8, END_OF_DATA = 0 };

// Stores the next data byte, zero-extended, in *cell and returns 8; at the
// end of the data returns 0 and leaves *cell unchanged.
int NextArchiveByte(uint16_t* cell);

// Reads the next chunk of the current entry into inputBuffer; returns the
// bytes now held (0 = end of data). Called by NextArchiveByte when the
// buffer is empty; inputLeft is then one less than the count, because the
// fetch that triggered the refill takes the first byte at once.
int32_t RefillInput();

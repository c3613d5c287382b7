// ArchiveInput: the byte source of both decoders.
//
// A 2048-byte chunk buffer over the archive file, refilled on demand,
// bounded by the bytes the current entry still has (compressedLeft), and
// decrypted in place right after each read when the entry is encrypted. The
// same fetch serves in-memory sources: point inputPos at the bytes and set
// inputLeft to their full count (no byte handed out yet).
#pragma once

#include <stdint.h>

#include "codec/inflate_io.h"  // NextArchiveByte, the decoders' input
#include "platform/platform.h"

// Reads the next chunk of the current entry into inputBuffer; returns the
// bytes now held (0 = end of data). Called by NextArchiveByte when the
// buffer is empty; inputLeft is then one less than the count, because the
// fetch that triggered the refill takes the first byte at once.
int32_t RefillInput();

// The password check of an encrypted entry: 1 when the password fits (the
// keys are then primed for the data), 0 when there is no password or it does
// not fit. Reads the 12-byte encryption header from archiveFile, which the
// entry's compressed size counts; a short read is ReadError(14).
int CheckEntryPassword();

// ---- Plain reads of the records around the data ------------------------------

// Reads length bytes of a name from archiveFile into buffer and puts a NUL
// after them; a short read is ReadError(1). buffer holds length + 1 bytes.
void ReadName(UINT length, char* buffer);
// SkipArchiveBytes, which may go on to the next disk, is the spanned reads'
// (extract/spanned.h).

// ArchiveInput: the byte source of both decoders.
//
// 2048-byte chunks of the current entry, handed out on demand, bounded by
// the bytes the entry still has (compressedLeft), and decrypted in place as
// each is handed out when the entry is encrypted. The chunks are cut from a
// read-ahead of up to READ_AHEAD_SIZE bytes, which outside a spanned set
// also serves the walk's record reads, so that the file is read in few large
// calls; what the decoders and the walk see (the chunks, where a volume ends
// inside one, which read fails) is as if each had been read on its own. The
// same fetch serves in-memory sources: point inputPos at the bytes and set
// inputLeft to their full count (no byte handed out yet).
#pragma once

#include <stdint.h>

#include "codec/inflate_io.h"  // NextArchiveByte, the decoders' input
#include "platform/platform.h"

// What the last read of the read-ahead gave (state.aheadState).
enum AheadState {
  AHEAD_OPEN = 0,  // all it asked for (or nothing read yet): the next read may follow
  AHEAD_SHORT,     // fewer bytes: the volume (or the file) ended there
  AHEAD_FAILED,    // the read failed; nothing of it is held
};

// Makes the next chunk of the current entry the current one (inputPos);
// returns its bytes (0 = end of data). Called by NextArchiveByte when the
// chunk is used up; inputLeft is then one less than the count, because the
// fetch that triggered the refill takes the first byte at once. A short
// chunk in a spanned set asks for the next disk; elsewhere a short or failed
// read is the read error of entry data.
int32_t RefillInput();

// Before an entry's data: no chunk held (and in a spanned set no read-ahead).
void BeginEntryInput();
// After an entry's data in a spanned set: read-ahead bytes that no chunk
// took are given back (archiveFile moves back over them), so that the
// archive is read on from the end of the last chunk handed out.
void EndEntryInput();

// ---- The walk's reads outside a spanned set ------------------------------------

// Before a walk, when archiveFile is about to be put at its start: nothing
// held.
void BeginArchiveInput();
// What _lread(archiveFile, buffer, count) would return at the walk's
// position, served from the read-ahead.
UINT ReadBuffered(void* buffer, UINT count);
// Moves the walk's position on by bytes: inside the read-ahead without a
// call, beyond it with SkipWithinVolume. Bytes that the file does not have
// are the invalid-header error (Msg(31)).
void SkipBuffered(uint64_t bytes);

// Moves archiveFile forward by bytes when the file has them, and returns 0;
// otherwise leaves it at the end of the file and returns how many bytes of
// the skip lie beyond. Never moves backwards, whatever bytes is. A position
// that cannot be found or taken is the I/O error (Msg(37)).
uint64_t SkipWithinVolume(uint64_t bytes);

// At a chunk boundary (the current chunk used up): hands out as one run the
// whole 2048-byte chunks that the read-ahead holds (reading more when it is
// empty) and returns their bytes, 0 when there is no whole chunk to hand out
// that way (the rest then comes through RefillInput). *run points at them,
// decrypted.
uint32_t TakeWholeChunks(const BYTE** run);

// The password check of an encrypted entry: 1 when the password fits (the
// keys are then primed for the data), 0 when there is no password or it does
// not fit. Reads the 12-byte encryption header from archiveFile, which the
// entry's compressed size counts; a short read is ReadError(14), and a
// compressed size below 12 the invalid-header error (Msg(31)).
int CheckEntryPassword();

// ---- Plain reads of the records around the data ------------------------------

// Reads length bytes of a name from archiveFile into buffer and puts a NUL
// after them; a short read is ReadError(1). buffer holds length + 1 bytes.
void ReadName(UINT length, char* buffer);
// SkipArchiveBytes, which may go on to the next disk, is the spanned reads'
// (extract/spanned.h).

// Positions archiveFile at offset from the start of the file; true when the
// file is now exactly there. Positions past 2 GiB and 4 GiB are reached (a
// 64-bit seek); an offset of 2^63 or more fails rather than wrap into a
// negative distance.
bool SeekArchiveFile(uint64_t offset);

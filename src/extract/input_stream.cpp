// ArchiveInput: chunked, bounded, decrypting reads of an entry's data.
#include "extract/input_stream.h"

#include "codec/zip_crypto.h"
#include "extract/spanned.h"
#include "extract/zip_records.h"
#include "services/fatal.h"
#include "state/extract_state.h"

int NextArchiveByte(uint16_t* cell) {
  int32_t had = state.inputLeft--;
  if (had == 0 && RefillInput() == 0) return END_OF_DATA;
  *cell = *state.inputPos++;
  return BYTE_DELIVERED;
}

// ---- The read-ahead ---------------------------------------------------------------

// Reads the next run of the entry into inputBuffer: whole chunks, or the rest
// of the entry when that is less. Called only when the read-ahead is empty.
static void FillReadAhead() {
  UINT ask = state.compressedLeft < (UINT)READ_AHEAD_SIZE ? state.compressedLeft : (UINT)READ_AHEAD_SIZE;
  UINT got = _lread(state.archiveFile, state.inputBuffer, ask);
  state.aheadPos = state.inputBuffer;
  if (got == (UINT)HFILE_ERROR) {
    state.aheadLeft = 0;
    state.aheadState = AHEAD_FAILED;
    return;
  }
  state.aheadLeft = got;
  state.aheadState = got < ask ? AHEAD_SHORT : AHEAD_OPEN;
}

// What reading one chunk of want bytes would have returned: the chunk's
// bytes at inputPos, fewer at the end of a short read, HFILE_ERROR for a
// failed one.
static int32_t TakeChunk(UINT want) {
  if (state.aheadLeft == 0 && state.aheadState == AHEAD_OPEN) FillReadAhead();
  if (state.aheadState == AHEAD_FAILED) return -1;
  UINT take = want < state.aheadLeft ? want : state.aheadLeft;
  state.inputPos = state.aheadPos;
  state.aheadPos += take;
  state.aheadLeft -= take;
  return (int32_t)take;
}

int32_t RefillInput() {
  if (state.compressedLeft == 0) {
    state.inputLeft = 0;
    return 0;
  }
  UINT want = state.compressedLeft < (UINT)CHUNK_SIZE ? state.compressedLeft : (UINT)CHUNK_SIZE;
  int32_t got = TakeChunk(want);
  state.inputLeft = got;
  if (!state.spanned) {
    if (got != (int32_t)want) ReadError(READ_ERROR_ENTRY_DATA);
  } else if (got < 0) {
    ReadError(READ_ERROR_ENTRY_DATA);
  } else if ((UINT)got < want) {
    // The volume ended inside the entry: the bytes read so far form this
    // chunk; the rest comes from the next disk.
    PromptForDisk((uint16_t)(state.currentDisk + 1), state.volumesAreExe);
    state.aheadState = AHEAD_OPEN;  // the new volume is read from its start
    if (got == 0) {
      got = TakeChunk(want);
      if (got < 0) ReadError(READ_ERROR_ENTRY_DATA);
    }
  }
  state.compressedLeft -= (uint32_t)got;
  if (state.entryEncrypted) DecryptBuffer((BYTE*)state.inputPos, (uint32_t)got);
  state.inputLeft = got > 0 ? got - 1 : 0;
  return got;
}

uint32_t TakeWholeChunks(const BYTE** run) {
  if (state.aheadLeft == 0 && state.aheadState == AHEAD_OPEN && state.compressedLeft >= (uint32_t)CHUNK_SIZE)
    FillReadAhead();
  uint32_t bytes = state.aheadLeft & ~(uint32_t)(CHUNK_SIZE - 1);
  *run = state.aheadPos;
  state.aheadPos += bytes;
  state.aheadLeft -= bytes;
  state.compressedLeft -= bytes;
  if (state.entryEncrypted) DecryptBuffer((BYTE*)*run, bytes);
  return bytes;
}

void BeginEntryInput() {
  state.inputLeft = 0;
  state.aheadLeft = 0;
  state.aheadState = AHEAD_OPEN;
}

void EndEntryInput() {
  if (state.aheadLeft) _llseek(state.archiveFile, -(LONG)state.aheadLeft, FILE_CURRENT);
  state.aheadLeft = 0;
}

// ---- Plain reads ------------------------------------------------------------------

void ReadName(UINT length, char* buffer) {
  if (ReadArchive(buffer, length) != length) ReadError(READ_ERROR_NAME);
  buffer[length] = 0;
}

// ---- The decoders' boundary ----------------------------------------------------

void InflateOutOfMemory() { ShowFatal(kNotEnoughMemoryText); }

// ---- Password check ------------------------------------------------------------

int CheckEntryPassword() {
  if (!state.password) return 0;
  uint8_t header[ENCRYPTION_HEADER_SIZE];
  UINT got = ReadArchive(header, ENCRYPTION_HEADER_SIZE);  // across a volume's end too
  if (got != ENCRYPTION_HEADER_SIZE) ReadError(READ_ERROR_ENCRYPTION_HEADER);
  state.compressedLeft -= ENCRYPTION_HEADER_SIZE;
  return TestEncryptionHeader(header) == 0 ? 1 : 0;
}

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

int32_t RefillInput() {
  if (state.compressedLeft == 0) {
    state.inputLeft = 0;
    return 0;
  }
  UINT want = state.compressedLeft < (UINT)CHUNK_SIZE ? state.compressedLeft : (UINT)CHUNK_SIZE;
  int32_t got = (int32_t)_lread(state.archiveFile, state.inputBuffer, want);
  state.inputLeft = got;
  if (!state.spanned) {
    if (got != (int32_t)want) ReadError(READ_ERROR_ENTRY_DATA);
  } else if (got < 0) {
    ReadError(READ_ERROR_ENTRY_DATA);
  } else if ((UINT)got < want) {
    // The volume ended inside the entry: the bytes read so far form this
    // chunk; the rest comes from the next disk.
    PromptForDisk((uint16_t)(state.currentDisk + 1), state.volumesAreExe);
    if (got == 0) {
      got = (int32_t)_lread(state.archiveFile, state.inputBuffer, want);
      if (got < 0) ReadError(READ_ERROR_ENTRY_DATA);
    }
  }
  state.compressedLeft -= (uint32_t)got;
  state.inputPos = state.inputBuffer;
  if (state.entryEncrypted) DecryptBuffer(state.inputBuffer, (uint32_t)got);
  state.inputLeft = got > 0 ? got - 1 : 0;
  return got;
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

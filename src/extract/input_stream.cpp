// ArchiveInput: the read-ahead over the archive, and chunked, bounded,
// decrypting reads of an entry's data.
#include "extract/input_stream.h"

#include <string.h>

#include "codec/zip_aes.h"
#include "codec/zip_crypto.h"
#include "extract/spanned.h"
#include "format/zip_records.h"
#include "services/fatal.h"
#include "services/messages.h"
#include "services/password.h"
#include "services/process_code_page.h"
#include "state/extract_state.h"

int NextArchiveByte(uint16_t* cell) {
  int32_t had = state.inputLeft--;
  if (had == 0 && RefillInput() == 0) return END_OF_DATA;
  *cell = *state.inputPos++;
  return BYTE_DELIVERED;
}

// ---- The read-ahead ---------------------------------------------------------------
//
// inputBuffer holds the bytes read from archiveFile and not yet taken
// (aheadLeft at aheadPos); the walk's position in the archive is the file's
// less aheadLeft. Outside a spanned set every read of the walk (records,
// names, entry data) and every skip that stays inside it is served from
// there, and a read asks for as much as the buffer takes. In a spanned set
// only entry data is read ahead, never past the entry (a volume may end
// behind it); records are read as before (extract/spanned.cpp).

// Reads on behind the bytes still held, moved to the front of inputBuffer:
// up to a full buffer, or in a spanned set whole chunks of the entry.
static void FillReadAhead() {
  BYTE* const buffer = state.inputBuffer;
  if (state.aheadLeft) memmove(buffer, state.aheadPos, state.aheadLeft);
  state.aheadPos = buffer;
  UINT ask = READ_AHEAD_SIZE - state.aheadLeft;
  uint64_t entryRest = state.compressedLeft - state.aheadLeft;
  if (state.spanned && entryRest < ask) ask = (UINT)entryRest;
  UINT got = _lread(state.archiveFile, buffer + state.aheadLeft, ask);
  if (got == (UINT)HFILE_ERROR) {
    state.aheadState = AHEAD_FAILED;
    return;
  }
  state.aheadLeft += got;
  state.aheadState = got < ask ? AHEAD_SHORT : AHEAD_OPEN;
}

// Makes want bytes contiguous at aheadPos if the file has them; returns what
// reading want bytes would have returned: want, fewer at the end of a short
// read, HFILE_ERROR where a read failed. Takes nothing.
static int32_t Hold(UINT want) {
  if (state.aheadLeft < want && state.aheadState == AHEAD_OPEN) FillReadAhead();
  if (state.aheadLeft >= want) return (int32_t)want;
  return state.aheadState == AHEAD_FAILED ? -1 : (int32_t)state.aheadLeft;
}

// Takes count bytes (as held) off the front of the read-ahead.
static const BYTE* Take(uint32_t count) {
  const BYTE* at = state.aheadPos;
  state.aheadPos += count;
  state.aheadLeft -= count;
  return at;
}

// A read longer than the read-ahead holds (an entry name may have 65,535
// bytes) is served in pieces of at most a full buffer.
UINT ReadBuffered(void* buffer, UINT count) {
  UINT done = 0;
  while (done < count) {
    UINT piece = count - done < READ_AHEAD_SIZE ? count - done : (UINT)READ_AHEAD_SIZE;
    int32_t got = Hold(piece);
    if (got < 0) return (UINT)HFILE_ERROR;
    memcpy((BYTE*)buffer + done, Take((uint32_t)got), (size_t)got);
    done += (UINT)got;
    if ((UINT)got < piece) break;
  }
  return done;
}

void SkipBuffered(uint64_t bytes) {
  if (bytes <= state.aheadLeft) {
    Take((uint32_t)bytes);
    return;
  }
  uint64_t beyond = bytes - state.aheadLeft;  // what lies behind the read-ahead
  state.aheadLeft = 0;
  state.aheadState = AHEAD_OPEN;
  // Data that would run past the end of the file: the size that the record
  // gave for it is damaged.
  if (SkipWithinVolume(beyond)) ShowFatal(Msg(MSG_INVALID_HEADER));
}

// ---- 64-bit positions ---------------------------------------------------------------
//
// The handle calls' seek (_llseek) takes and gives a signed 32-bit position,
// so the file beyond 2 GiB is reached with SetFilePointer and its high part.

enum : uint64_t { NO_POSITION = ~(uint64_t)0 };

// Moves archiveFile by distance from origin (FILE_BEGIN, FILE_CURRENT,
// FILE_END); returns the new position, NO_POSITION when the move failed.
static uint64_t SeekArchive(int64_t distance, DWORD origin) {
  LONG high = (LONG)(distance >> 32);
  DWORD low = SetFilePointer((HANDLE)(intptr_t)state.archiveFile, (LONG)(uint32_t)distance, &high, origin);
  // A low part of 0xFFFFFFFF is also a real position: the error code tells.
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return NO_POSITION;
  return ((uint64_t)(uint32_t)high << 32) | low;
}

// The skip is made as an absolute seek to a position found inside the file:
// a relative seek by a size read from the archive could go backwards (onto
// the same header, for ever) where the distance wraps.
uint64_t SkipWithinVolume(uint64_t bytes) {
  uint64_t here = SeekArchive(0, FILE_CURRENT);
  uint64_t end = SeekArchive(0, FILE_END);
  if (here == NO_POSITION || end == NO_POSITION) ShowFatal(Msg(MSG_IO_ERROR));
  uint64_t left = end > here ? end - here : 0;
  if (bytes > left) return bytes - left;  // archiveFile is at the end
  uint64_t to = here + bytes;             // at most end: no overflow
  if (SeekArchive((int64_t)to, FILE_BEGIN) != to) ShowFatal(Msg(MSG_IO_ERROR));
  return 0;
}

void BeginArchiveInput() {
  state.aheadLeft = 0;
  state.aheadState = AHEAD_OPEN;
}

// ---- Entry data ------------------------------------------------------------------

// Chunks taken from the read-ahead leave the entry's count and, when it is
// encrypted, are decrypted where they lie.
static void HandOut(const BYTE* chunks, uint32_t bytes) {
  state.compressedLeft -= bytes;
  if (state.entryAes.version)
    ZipAesDecrypt((BYTE*)chunks, bytes);
  else if (state.entryEncrypted)
    DecryptBuffer((BYTE*)chunks, bytes);
}

int32_t RefillInput() {
  if (state.compressedLeft == 0) {
    state.inputLeft = 0;
    return 0;
  }
  UINT want = state.compressedLeft < (UINT)CHUNK_SIZE ? (UINT)state.compressedLeft : (UINT)CHUNK_SIZE;
  int32_t got = Hold(want);
  if (!state.spanned) {
    if (got != (int32_t)want) ReadError(READ_ERROR_ENTRY_DATA);
  } else if (got < 0) {
    ReadError(READ_ERROR_ENTRY_DATA);
  } else if ((UINT)got < want) {
    // The volume ended inside the entry: the bytes read so far form this
    // chunk; the rest comes from the next disk.
    state.inputPos = Take((uint32_t)got);
    HandOut(state.inputPos, (uint32_t)got);
    PromptForDisk((uint16_t)(state.currentDisk + 1), state.volumesAreExe);
    state.aheadState = AHEAD_OPEN;  // the new volume is read from its start
    if (got == 0) {
      got = Hold(want);
      if (got < 0) ReadError(READ_ERROR_ENTRY_DATA);
    } else {
      state.inputLeft = got - 1;
      return got;
    }
  }
  state.inputPos = Take((uint32_t)got);
  HandOut(state.inputPos, (uint32_t)got);
  state.inputLeft = got > 0 ? got - 1 : 0;
  return got;
}

uint32_t TakeWholeChunks(const BYTE** run) {
  if (state.compressedLeft < (uint32_t)CHUNK_SIZE) return 0;
  Hold(CHUNK_SIZE);
  uint32_t bytes = state.aheadLeft < state.compressedLeft ? state.aheadLeft : (uint32_t)state.compressedLeft;
  bytes &= ~(uint32_t)(CHUNK_SIZE - 1);
  *run = Take(bytes);
  HandOut(*run, bytes);
  return bytes;
}

void BeginEntryInput() {
  state.inputLeft = 0;
  if (state.spanned) BeginArchiveInput();
}

void EndEntryInput() {
  // Outside a spanned set the read-ahead goes on serving the walk.
  if (!state.spanned || !state.aheadLeft) return;
  SeekArchive(-(int64_t)state.aheadLeft, FILE_CURRENT);
  state.aheadLeft = 0;
}

// ---- Plain reads ------------------------------------------------------------------

void ReadName(UINT length, char* buffer) {
  if (ReadArchive(buffer, length) != length) ReadError(READ_ERROR_NAME);
  buffer[length] = 0;
}

// ---- The decoders' boundary ----------------------------------------------------

void InflateOutOfMemory() { ShowFatalAs(EXIT_NO_MEMORY, kNotEnoughMemoryText); }

// ---- Password check ------------------------------------------------------------

// The longest password the dialog takes (254 bytes), in UTF-16, with its NUL.
enum { PASSWORD_WIDE_SIZE = 255 };

// AES entries take the password in UTF-8, as 7z and sorvex-build write
// them; the dialog gives it in the ANSI code page. FALSE when it cannot be
// converted (it is then taken as typed).
static BOOL PasswordInUtf8(char* utf8, int size) {
  WCHAR wide[PASSWORD_WIDE_SIZE];
  BOOL done = MultiByteToWideChar(CP_ACP, 0, state.password, -1, wide, PASSWORD_WIDE_SIZE) &&
              WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8, size, nullptr, nullptr);
  SecureWipe(wide, sizeof wide);
  return done;
}

// An AES entry: the salt and the verifier in front of the data, the
// authentication code behind it; compressedLeft keeps only the data.
static int CheckAesPassword() {
  uint32_t strength = state.entryAes.strength;
  UINT front = AesSaltSize(strength) + AES_VERIFIER_SIZE;
  if (state.compressedLeft < front + AES_CODE_SIZE) ShowFatal(Msg(MSG_INVALID_HEADER));
  uint8_t head[16 + AES_VERIFIER_SIZE];
  if (ReadArchive(head, front) != front) ReadError(READ_ERROR_ENCRYPTION_HEADER);
  state.compressedLeft -= front + AES_CODE_SIZE;
  char utf8[3 * PASSWORD_WIDE_SIZE];
  const char* password = PasswordInUtf8(utf8, sizeof utf8) ? utf8 : state.password;
  int result = ZipAesBegin(password, (uint32_t)strlen(password), head, strength);
  SecureWipe(utf8, sizeof utf8);
  return result == 0 ? 1 : 0;
}

// In the UTF-8 process code page the password comes as typed, in UTF-8.
// Traditional encryption on Windows took it in bytes of the legacy ANSI code
// page, as this program did before: when the UTF-8 form fails, that form is
// tried too, where it exists (a character the code page lacks means none).
// The keys are left as the form that fits left them. An ASCII password has
// the same bytes in both forms.
static int LegacyPasswordFits(const uint8_t* header) {
  struct {
    WCHAR wide[PASSWORD_WIDE_SIZE];
    char legacy[2 * PASSWORD_WIDE_SIZE];
  } forms;
  BOOL lacking = FALSE;
  int fits = MultiByteToWideChar(CP_UTF8, 0, state.password, -1, forms.wide, PASSWORD_WIDE_SIZE) &&
             WideCharToMultiByte(LegacyCodePage(), WC_NO_BEST_FIT_CHARS, forms.wide, -1, forms.legacy,
                                 sizeof forms.legacy, nullptr, &lacking) &&
             !lacking && TestEncryptionHeader(header, forms.legacy) == 0;
  SecureWipe(&forms, sizeof forms);
  return fits;
}

int CheckEntryPassword() {
  if (!state.password) return 0;
  if (state.entryAes.version) return CheckAesPassword();
  // Data too short to hold its encryption header: the header would be read
  // from the records behind it, and the count would wrap round to 4 GiB.
  if (state.compressedLeft < ENCRYPTION_HEADER_SIZE) ShowFatal(Msg(MSG_INVALID_HEADER));
  uint8_t header[ENCRYPTION_HEADER_SIZE];
  UINT got = ReadArchive(header, ENCRYPTION_HEADER_SIZE);  // across a volume's end too
  if (got != ENCRYPTION_HEADER_SIZE) ReadError(READ_ERROR_ENCRYPTION_HEADER);
  state.compressedLeft -= ENCRYPTION_HEADER_SIZE;
  if (TestEncryptionHeader(header, state.password) == 0) return 1;
  return IsUtf8Process() ? LegacyPasswordFits(header) : 0;
}

bool SeekArchiveFile(uint64_t offset) {
  if (offset >= NO_POSITION >> 1) return false;  // not a distance the seek can take
  return SeekArchive((int64_t)offset, FILE_BEGIN) == offset;
}

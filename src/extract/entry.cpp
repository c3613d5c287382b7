// Entry extraction.
//
// Everything an entry needs is taken from its local header; the central
// directory plays no part. The header's sizes and CRC-32 are trusted as they
// stand: an entry whose local header carries zero sizes (the real ones only
// in its data descriptor) comes out as an empty file and the walk then runs
// into its data, which the walker reports as an invalid header. A size of
// 0xFFFFFFFF is taken from the header's ZIP64 field (extract/zip64.h), and
// every count of the entry's data is 64-bit.
#include "extract/entry.h"

#include <string.h>

#include "codec/crc32.h"
#include "codec/inflate.h"
#include "codec/zip_aes.h"
#include "codec/zip_crypto.h"
#include "extract/entry_names.h"
#include "extract/input_stream.h"
#include "extract/marked_names.h"
#include "extract/output_stage.h"
#include "extract/path_parts.h"
#include "extract/run_view.h"
#include "extract/spanned.h"
#include "extract/target_paths.h"
#include "extract/text.h"
#include "extract/zip64.h"
#include "format/zip_records.h"
#include "services/fatal.h"
#include "services/messages.h"
#include "services/process_code_page.h"
#include "services/shown_names.h"
#include "state/extract_state.h"

// ---- Time stamps -------------------------------------------------------------

// A DOS time: seconds/2 in bits 0-4, minutes in 5-10, hours in 11-15.
WORD ClampDosTime(WORD time) {
  WORD halfSeconds = time & 0x1F, minutes = (time >> 5) & 0x3F, hours = time >> 11;
  if (halfSeconds > 29) halfSeconds = 29;
  if (minutes > 59) minutes = 59;
  if (hours > 23) hours = 23;
  return (WORD)(halfSeconds | (minutes << 5) | (hours << 11));
}

// A DOS date: day in bits 0-4, month in 5-8, years since 1980 in 9-15.
WORD ClampDosDate(WORD date) {
  WORD day = date & 0x1F, month = (date >> 5) & 0x0F, years = date >> 9;
  if (day == 0) day = 1;
  if (month == 0) month = 1;
  if (month > 12) month = 12;
  return (WORD)(day | (month << 5) | (years << 9));
}

BOOL SetFileDosTime(HFILE file, WORD date, WORD time) {
  FILETIME local, utc;
  // A day that the calendar lacks (30 February survives the clamps) has no
  // file time: stamping garbage would be worse than the creation time.
  if (!DosDateTimeToFileTime(date, time, &local)) return TRUE;
  LocalFileTimeToFileTime(&local, &utc);
  HANDLE handle = (HANDLE)(intptr_t)file;
  SetFileTime(handle, &utc, &utc, &utc);
  return TRUE;
}

void SetEntryTimes() {
  WORD time = ClampDosTime(ReadLe16(state.localHeader + LH_TIME));
  WORD date = ClampDosDate(ReadLe16(state.localHeader + LH_DATE));
  SetFileDosTime(state.outputFile, date, time);
}

// ---- The entry's data ---------------------------------------------------------

BOOL CreateOutputFile() {
  ShortenMiddle(state.displayName, DISPLAY_SIZE, state.targetPath);
  HFILE file = _lcreat(state.targetPath, 0);
  if (file == HFILE_ERROR) return FALSE;
  state.outputFile = file;
  return TRUE;
}

// The stored copy. At a chunk boundary with the stage empty, the whole
// chunks that the read-ahead holds go out as they lie (HandOnBlocks): input
// chunks and output blocks are then the same 2048 bytes. The rest (the
// entry's last bytes, and everything after a volume ended inside a chunk)
// passes byte by byte through the stage, a flush at every full block.
static void CopyStored() {
  for (;;) {
    if (state.inputLeft == 0 && state.stageCount == 0) {
      const BYTE* run;
      uint32_t bytes = TakeWholeChunks(&run);
      if (bytes) {
        HandOnBlocks(run, bytes / CHUNK_SIZE);
        continue;
      }
    }
    uint16_t cell;
    if (NextArchiveByte(&cell) == END_OF_DATA) return;
    *state.stagePos++ = (BYTE)cell;
    if (++state.stageCount == CHUNK_SIZE) FlushOutput();
  }
}

// After an AES entry's data: the data that the decoder left unread still
// counts for the authentication code, which follows it. FALSE when the code
// does not match.
static BOOL CheckAuthenticationCode() {
  while (RefillInput() > 0) {
  }
  EndEntryInput();
  BYTE code[AES_CODE_SIZE];
  if (ReadArchive(code, AES_CODE_SIZE) != AES_CODE_SIZE) ReadError(READ_ERROR_ENTRY_DATA);
  return ZipAesCheckCode(code) == 0;
}

void ExtractEntryData() {
  int inflateResult = 0;
  BOOL authentic = TRUE;
  const AesField aes = state.entryAes;
  state.crc = 0xFFFFFFFFu;
  BeginEntryInput();
  state.stageCount = 0;
  state.stagePos = state.OutputStage;
  state.stageWritten = FALSE;
  if (!CreateOutputFile()) {
    FormatText(state.messageText, MESSAGE_SIZE, Msg(MSG_CANNOT_CREATE), state.displayName);
    ShowFatal(state.messageText);
  }
  if (state.compressedLeft > 0) {
    switch (aes.version ? aes.method : ReadLe16(state.localHeader + LH_METHOD)) {
      case METHOD_STORED:
        ShowUnzippingStatus();
        CopyStored();
        break;
      case METHOD_DEFLATED:
        ShowUnzippingStatus();
        // A damaged stream shows up in the CRC comparison below; the result
        // also counts there, so that a stream that fails to decode is never
        // reported as extracted because its CRC happened to match.
        inflateResult = Inflate();
        break;
      default:
        ShowFatal(Msg(MSG_UNSUPPORTED_METHOD));
    }
  }
  if (aes.version)
    authentic = CheckAuthenticationCode();
  else
    EndEntryInput();
  if (state.stageCount > 0) WriteLastBlock();  // not counted as progress
  SetEntryTimes();
  _lclose(state.outputFile);
  state.outputFile = 0;
  state.crc = ~state.crc;
  if (!authentic) {
    FormatText(state.messageText, MESSAGE_SIZE, Msg(MSG_BAD_AUTH), state.displayName);
    ShowFatal(state.messageText);
  }
  uint32_t stored = ReadLe32(state.localHeader + LH_CRC);
  // AE-2 entries store no CRC-32: their code, checked above, stands for it.
  if ((state.crc != stored && aes.version != 2) || inflateResult != 0) {
    FormatText(state.messageText, MESSAGE_SIZE, Msg(MSG_BAD_CRC), state.displayName, state.crc, stored);
    ShowFatal(state.messageText);
  }
  // Counted only now that its code and its CRC have matched.
  state.filesExtracted++;
}

// ---- One local header ------------------------------------------------------------

// Reads the 26 bytes after the signature; when a spanned volume ends inside
// them, the rest comes from the start of the next disk.
static void ReadLocalHeader() {
  if (ReadArchive(state.localHeader, LOCAL_HEADER_SIZE) == LOCAL_HEADER_SIZE) return;
  ReadError(state.spanned ? READ_ERROR_LOCAL_HEADER_SPANNED : READ_ERROR_LOCAL_HEADER);
}

void ExtractEntry() {
  ReadLocalHeader();
  const BYTE* header = state.localHeader;
  UINT flags = ReadLe16(header + LH_FLAGS);
  state.entryEncrypted = (flags & FLAG_ENCRYPTED) != 0;
  state.entryHasDescriptor = (flags & FLAG_DESCRIPTOR) != 0;
  UINT nameLength = ReadLe16(header + LH_NAME_LENGTH);
  if (nameLength > MAX_NAME_LENGTH) ShowFatal(Msg(MSG_NAME_TOO_LONG));
  ReadName(nameLength, state.targetPath);
  state.entryAes.version = 0;
  state.entryZip64 = FALSE;
  size_t recorded = TakeEntryName(flags, nameLength, ReadLe16(header + LH_EXTRA_LENGTH));
  // A size that says ZIP64 without the field that holds it is a damaged
  // header: read as 4 GiB less one it would run through the records behind.
  uint64_t uncompressed, compressed;
  if (!ResolveEntrySizes(header, &uncompressed, &compressed)) ShowFatal(Msg(MSG_INVALID_HEADER));
  state.compressedLeft = compressed;
  // The AES field counts only for method 99, and that method only with it.
  BOOL methodAes = ReadLe16(header + LH_METHOD) == METHOD_AES;
  if (!methodAes) state.entryAes.version = 0;
  if (state.entryAes.version) state.entryEncrypted = TRUE;

  size_t length = strlen(state.targetPath);
  BOOL isFolder = length > 0 && IsPathSeparator(state.targetPath[length - 1]);
  // The name comes from the archive: made safe (or refused) before any part
  // of it reaches a path.
  MakeEntryNameSafe(state.targetPath, recorded);
  // Refused only where Windows could never create the name: a component
  // over 255 UTF-16 units, or more than a whole path holds.
  if (!NameFitsWindows(state.targetPath, IsUtf8Process())) ShowFatal(Msg(MSG_NAME_TOO_LONG));
  ShortenMiddle(state.displayName, DISPLAY_SIZE, state.targetPath);
  if (isFolder) {
    if (state.targetPath[0]) CreateParentFolders();
    if (uncompressed == 0 && compressed > 0) SkipArchiveBytes(compressed);
  } else if (BuildTargetPath() && CreateParentFolders() && ConfirmOverwrite()) {
    if (methodAes && !state.entryAes.version && compressed > 0) ShowFatal(Msg(MSG_UNSUPPORTED_METHOD));
    if (state.entryEncrypted && !CheckEntryPassword())
      ShowFatalAs(EXIT_PASSWORD, state.password ? Msg(MSG_WRONG_PASSWORD) : Msg(MSG_NO_PASSWORD));
    ExtractEntryData();
  } else {
    SkipArchiveBytes(compressed);  // the whole stored data, encryption header included
  }
  if (state.entryHasDescriptor) SkipArchiveBytes(state.entryZip64 ? DESCRIPTOR64_SIZE : DESCRIPTOR_SIZE);
}

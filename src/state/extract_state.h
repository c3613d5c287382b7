// ExtractState: the one process-wide record that holds all mutable state of
// the self-extractor. Every subsystem works on it; nothing else is global
// except the constant tables of the codecs and the builder-filled SfxConfig.
//
// The fields are grouped by the subsystem that owns them; each group names
// the files that write its fields (others may read them). Buffers are
// allocated once at start-up and freed once at the end (a few exceptions are
// noted where they are declared). Strings are NUL-terminated ANSI.
#pragma once

#include "format/sfx_config.h"
#include "platform/platform.h"
#include "resources/message_ids.h"
#include "state/cipher_state.h"

// ---- Sizes of the fixed buffers ------------------------------------------
enum {
  CAPTION_SIZE = 65,   // captionText: 64 characters and the NUL
  INFO_SIZE = 512,     // infoText
  MESSAGE_SIZE = 500,  // messageText: scratch for formatted messages
  // Windows takes a path of up to 32,767 UTF-16 units (in the \\?\ form), each
  // component up to 255. A path buffer holds the longest in the process code
  // page: UTF-8 takes at most 3 bytes for a unit (4 for a pair of two), a
  // legacy code page at most 2. These live in ExtractState (zero-filled data:
  // the pages are only mapped once they are written) and in the run's one
  // scratch path, never on the stack.
  PATH_UNITS_LIMIT = 32767,
  COMPONENT_UNITS_LIMIT = 255,
  PATH_SIZE = 3 * PATH_UNITS_LIMIT + 1,
  EXE_PATH_SIZE = PATH_SIZE,  // exePath
  FOLDER_SIZE = PATH_SIZE,    // unzipFolder, privateFolder
  TARGET_SIZE = PATH_SIZE,    // targetPath
  DISPLAY_SIZE = 264,         // displayName: a path for boxes, shortened in the middle to fit
  STARTUP_MESSAGE_SIZE = 514,
  WINDOW_SIZE = 32768,                 // the inflate history used of SlideWindow
  WINDOW_ALLOC = 32776,                // SlideWindow as allocated
  CHUNK_SIZE = 2048,                   // input chunk and output block
  CHUNK_ALLOC = 2068,                  // OutputStage as allocated
  READ_AHEAD_SIZE = 32768,             // the most read from the archive in one call: whole chunks
  INPUT_ALLOC = READ_AHEAD_SIZE + 20,  // inputBuffer as allocated
  LOCAL_HEADER_SIZE = 26,              // local header after its signature
  MAX_NAME_LENGTH = 65535,             // longest entry name: all that the ZIP field holds
  WORK_PATH_SIZE = PATH_SIZE,          // knownFolder, workPath
};

// The traditional encryption keys.
struct ZipKeys {
  uint32_t k0, k1, k2;
};

struct ExtractState {
  // ---- Start-up and shutdown: startup/sfx_main.cpp, startup_sequence.cpp -----
  HINSTANCE appInstance;
  HCURSOR waitCursor;
  HCURSOR arrowCursor;
  BOOL useDbcsFont;  // ANSI code page is a double-byte one
  HFONT dbcsFont;    // only when useDbcsFont
  BOOL newShell;     // Windows 4 or later: the folder browser may be offered
  HMODULE shellLibrary;
  FARPROC shBrowseForFolder;
  FARPROC shGetMalloc;
  FARPROC shGetPathFromIdList;
  char exePath[EXE_PATH_SIZE];  // the running executable, long last component
  char* captionText;            // CAPTION_SIZE bytes
  char* infoText;               // INFO_SIZE bytes
  char* messageText;            // MESSAGE_SIZE bytes
  BOOL overwriteAll;
  BOOL autoMode;
  BOOL spanned;        // never cleared once set
  BOOL volumesAreExe;  // never cleared once set
  BYTE sigLocal[4];
  BYTE sigDescriptor[4];
  BYTE sigCentral[4];
  BYTE sigEnd[4];
  BYTE sigSpanMarker[4];

  // ---- The abort unwind: services/fatal.cpp, extract/run_extraction.cpp ----
  // abortGuard is the context of the guard in force. While runGuardActive is
  // set it is the run guard of RunExtraction; otherwise it is the start-up
  // guard of SfxMain. abortCode carries the code (1 or 2) across the jump.
  AbortContext abortGuard;
  BOOL runGuardActive;
  int abortCode;
  BOOL extracting;  // set while RunExtraction runs
  // The process's exit code (ExitCode, services/fatal.h) as things stand:
  // EXIT_DONE through start-up and at the start of each run, EXIT_CANCELLED
  // while the main dialog waits for its first run, set by a fatal box, an
  // abort, the end of a run and the program run after it.
  int exitCode;
  // ---- Delivery: startup/command_line.cpp, startup/delivery.cpp -------------
  BOOL silent;             // no window and no box at all (-silent, /S, SFX_SILENT)
  HFILE logFile;           // silent runs: where the box texts go; 0 for none
  const char* passedArgs;  // the tail after " -- " when the file runs a program, else null
  // The program to run after extraction and its arguments (header string 2
  // of a file built with SFX_RUN); empty for none.
  char runCommand[HEADER_RUN_LIMIT + 1];
  // The private folder of a file built with --temp, while it exists; empty
  // for none. Whatever ends the program removes it (DropPrivateFolder).
  char privateFolder[FOLDER_SIZE];
  // Silent runs: the files named on the command line (pointing into the
  // tail), or null.
  const char* passwordFileName;
  const char* logName;

  // ---- Header text and command line: startup/header_text.cpp, command_line.cpp
  char unzipFolder[FOLDER_SIZE];
  char* startupMessage;  // STARTUP_MESSAGE_SIZE bytes, or null

  // ---- Message table: startup/resources.cpp loads it, services/messages.cpp reads
  BYTE* messages;  // the inflated resource block, null until loaded
  // Where each entry of the block starts (Msg(n) is messages +
  // messageOffsets[n]), found as the block is loaded.
  uint16_t messageOffsets[RESOURCE_ENTRY_COUNT];
  // The user's language (startup/language.cpp): its table in the process
  // code page, null for English (the message table's own texts); whether it
  // reads right to left; its ANSI code page (0: English); the tag -lang
  // asked for ("": none).
  BYTE* language;
  BOOL rightToLeft;
  UINT languageCodePage;
  char languageOption[8];

  // ---- Entry extraction: extract/entry.cpp; paths: extract/target_paths.cpp --
  BYTE localHeader[LOCAL_HEADER_SIZE];
  uint64_t compressedLeft;  // entry data bytes not yet read from the file
  // The entry's ZIP64 field (0x0001) as its extra-field walk found it:
  // zip64Count of its 64-bit values (at most two, in their order: the
  // uncompressed size, then the compressed one) in zip64Values. A field in
  // the local header also makes the data descriptor's sizes 64-bit.
  BOOL entryZip64;
  int zip64Count;
  uint64_t zip64Values[2];
  // Two roles in one field, as the Unzip command relies on: its start value
  // (SFX_PASSWORD) asks for the password before the first run; during a run
  // it is the flag of the entry at hand, and the last entry's value decides
  // whether the next Unzip asks again.
  BOOL entryEncrypted;
  BOOL entryHasDescriptor;
  char targetPath[TARGET_SIZE];
  // The target path as boxes and the meter name it: shortened in the middle
  // ("start...end") where it is longer than the buffer, so that both the
  // folder and the file's name show and every message built on it fits.
  char displayName[DISPLAY_SIZE];
  // Scratch for one path step at a time on the main thread (the name as
  // read, the safe-name copy, the join, the folder walk): never held across
  // two of them.
  char workPath[WORK_PATH_SIZE];
  // The parent folder of the last file entry, as CreateParentFolders left it:
  // it and every folder above it exist, so entries that follow in the same
  // folder probe nothing. Empty at the start of every run.
  char knownFolder[WORK_PATH_SIZE];
  HFILE outputFile;  // 0 when closed
  int filesExtracted;
  int namesRenamed;  // names of this run with characters the code page cannot show
  int filesSkipped;  // existing files of this run that were kept, not overwritten

  // ---- Archive input stream: extract/input_stream.cpp (archiveFile is opened by
  // startup/own_file.cpp)
  HFILE archiveFile;     // 0 when closed
  BYTE* inputBuffer;     // INPUT_ALLOC bytes: the read-ahead, which the chunks lie in
  const BYTE* inputPos;  // next byte to hand out
  int32_t inputLeft;     // bytes available at inputPos; never below 0 between fetches
  // The read-ahead: bytes of the current entry read from archiveFile but not
  // yet handed out as chunks, at aheadPos. A read asks for whole chunks (or
  // the rest of the entry), never past the entry's data, so every chunk lies
  // whole in one read. aheadState (AheadState, input_stream.h) says whether
  // the last read came back whole, short (a volume's end) or failed; after a
  // short or failed one nothing more is read until the chunk that runs into
  // the gap has been handed out as the short read it is.
  const BYTE* aheadPos;
  uint32_t aheadLeft;
  int aheadState;

  // ---- Spanned sets: extract/spanned.cpp -------------------------------------
  uint16_t currentDisk;
  // The path of the volume opened last: exePath with the volume's extension
  // (a disk may be asked for in the middle of any step of an entry, so not
  // in workPath).
  char volumePath[EXE_PATH_SIZE + 8];  // VOLUME_NAME_SIZE (extract/spanned.h)

  // ---- Output staging and progress: extract/output_stage.cpp -----------------
  BYTE* OutputStage;   // CHUNK_ALLOC bytes
  BYTE* stagePos;      // next free byte (into OutputStage, or the caller's memory)
  int32_t stageCount;  // bytes staged since the last flush, 0..2048
  // The staged bytes already went out, at the end of the write of the whole
  // blocks before them (HandOnBlocks with a tail); stageTaken is how many of
  // them that write took. WriteLastBlock then only checks them.
  BOOL stageWritten;
  UINT stageTaken;
  BOOL memoryMode;     // the Inflater decompresses into memory
  uint64_t bytesDone;  // 64-bit: a run may write far more than 4 GiB
  uint64_t bytesAtLastMeter;
  BOOL meterShown;

  // ---- Inflater: codec/bit_input.cpp, inflate_blocks.cpp, inflate_codes.cpp,
  // huffman_tables.cpp
  uint32_t bitBuf;     // pending stream bits, next bit in the lowest position
  uint16_t bitCount;   // valid low bits of bitBuf
  BYTE* SlideWindow;   // WINDOW_ALLOC bytes; first WINDOW_SIZE are the history
  uint16_t windowPos;  // where the next decoded byte goes, 0..32767
  // Bytes that NeedBits took after the input reported its end: zeros that
  // may be looked ahead at but never consumed (bitCount >= 8 * phantomBytes
  // while the stream is sound). Reset by Inflate.
  uint16_t phantomBytes;
  // The lookup tables of the block being decoded (null when none), kept here
  // so that tables left by an aborted run can be released
  // (ReleaseInflateTables).
  struct HuftEntry* blockTables[2];

  // ---- CRC-32: codec/crc32.cpp -----------------------------------------------
  uint32_t Crc32Table[256];
  uint32_t crc;

  // ---- Traditional decryption: codec/zip_crypto.cpp --------------------------
  ZipKeys zipKeys;

  // ---- AES entries (method 99): codec/zip_aes.cpp, codec/aes.cpp --------------
  // The 0x9901 field of the current entry; version 0 for every entry that is
  // not method 99 with a field that can be decrypted. Set by the entry's
  // extra-field walk (extract/marked_names.cpp).
  AesField entryAes;
  // The cipher of the AES entry being read, wiped after it.
  ZipAesCipher zipAes;
  // AES tables, built on first use (sbox[0] is 0 until then).
  struct {
    uint8_t sbox[256];
    uint32_t mix[256];
  } aesTables;

  // ---- User interface: ui/main_dialog.cpp, ui/password_dialog.cpp -----------
  HWND mainWindow;       // the main dialog once it exists, else null
  uintptr_t meterTimer;  // the meter delay timer, 0 while none runs
  char* password;        // null, or the password typed by the user
};

extern ExtractState state;

// Resets the whole record to its start-of-process value (zeros). The native
// tests call it between cases; the stub starts with a zeroed record.
void ResetExtractState();

// The self-checks that start-up runs before it trusts its own file.
#include "startup/self_checks.h"

#include <string.h>

#include "codec/crc32.h"
#include "extract/input_stream.h"
#include "extract/zip64.h"
#include "format/sfx_config.h"
#include "format/zip_records.h"
#include "services/fatal.h"
#include "services/messages.h"
#include "startup/startup.h"
#include "state/extract_state.h"

enum {
  MARKER_SIZE = 8,
  PE_OFFSET_FIELD = 0x3C,         // DOS header: file offset of the PE header
  SECTION_TABLE_PE32 = 248,       // PE signature, file header, 224-byte optional header
  SECTION_TABLE_PE32_PLUS = 264,  // the same with the 240-byte PE32+ optional header
  OPTIONAL_MAGIC_FIELD = 24,      // from the PE signature
  MAGIC_PE32_PLUS = 0x20B,
  PE_HEADER_READ = 44,     // PE signature and headers up to the entry point
  ENTRY_POINT_FIELD = 40,  // AddressOfEntryPoint within those 44 bytes
};

// ---- Stub CRC ---------------------------------------------------------------

// From the PE header to the section table of the image whose bytes are in
// block (peOffset + 2 bytes of magic lie inside it). The stub checks its own
// image, so its kind is known when it is built: 248 in the 32-bit stub, 264
// in the 64-bit one. The native build checks files of either kind and reads
// the optional header's magic.
static uint32_t SectionTableSkip(const BYTE* block, uint32_t peOffset) {
#ifdef _WIN32
  (void)block, (void)peOffset;
  return sizeof(void*) == 8 ? SECTION_TABLE_PE32_PLUS : SECTION_TABLE_PE32;
#else
  return ReadLe16(block + peOffset + OPTIONAL_MAGIC_FIELD) == MAGIC_PE32_PLUS ? SECTION_TABLE_PE32_PLUS
                                                                              : SECTION_TABLE_PE32;
#endif
}

// Failures free the block first: the unwind that follows releases nothing.
[[noreturn]] static void StubCrcFails(BYTE* block) {
  LocalFree(block);
  ShowHeaderCorrupt();
}

void CheckStubCrc(uint32_t length, uint32_t expected, const BYTE* marker) {
  BYTE* block = (BYTE*)LocalAlloc(LPTR, length);
  if (!block) ShowHeaderCorrupt();
  if (_llseek(state.archiveFile, 0, FILE_BEGIN) != 0 || length == 0) StubCrcFails(block);
  if (_lread(state.archiveFile, block, length) != length) StubCrcFails(block);

  // The configuration block is the first occurrence of its marker.
  uint32_t at = 0;
  for (;; at++) {
    if (length < MARKER_SIZE || at > length - MARKER_SIZE) StubCrcFails(block);
    if (block[at] == marker[0] && memcmp(block + at, marker, MARKER_SIZE) == 0) break;
  }
  // The stubCrc field counts as zero: the builder computed it that way.
  memset(block + at + SFXCFG_STUB_CRC, 0, 4);

  uint32_t start = 0;
  if (sfxConfig.flags & SFX_CRC_FROM_SECTIONS) {
    // The region begins at the section table; a PE offset that puts it
    // outside the bytes read cannot be checked and counts as a failure.
    if (length < PE_OFFSET_FIELD + 4) StubCrcFails(block);
    uint32_t peOffset = ReadLe32(block + PE_OFFSET_FIELD);
    if (peOffset > length || length - peOffset < SECTION_TABLE_PE32) StubCrcFails(block);
    uint32_t skip = SectionTableSkip(block, peOffset);
    if (length - peOffset < skip) StubCrcFails(block);
    start = peOffset + skip;
  }
  state.crc = 0xFFFFFFFFu;
  UpdateCrc32(block + start, length - start);
  if ((state.crc ^ 0xFFFFFFFFu) != expected) StubCrcFails(block);
  LocalFree(block);
}

// ---- Entry point ------------------------------------------------------------

bool CheckEntryPoint() {
  BYTE header[PE_HEADER_READ];
  if (!SeekArchiveFile(PE_OFFSET_FIELD)) return false;
  if (_lread(state.archiveFile, header, 4) != 4) return false;
  if (!SeekArchiveFile(ReadLe32(header))) return false;
  if (_lread(state.archiveFile, header, PE_HEADER_READ) != PE_HEADER_READ) return false;
  if (header[0] != 'P' || header[1] != 'E' || header[2] != 0 || header[3] != 0) return false;
  return ReadLe32(header + ENTRY_POINT_FIELD) == sfxConfig.entryPointRva;
}

// ---- End record ---------------------------------------------------------------

// Whether the classic end record (the bytes after its signature) leaves a
// count, size or offset to the ZIP64 end record.
static bool SaysZip64(const BYTE* record) {
  return ReadLe16(record + ER_ENTRIES_ON_DISK) == ZIP64_COUNT_MARK ||
         ReadLe16(record + ER_ENTRIES) == ZIP64_COUNT_MARK || ReadLe32(record + ER_CENTRAL_SIZE) == ZIP64_SIZE_MARK ||
         ReadLe32(record + ER_CENTRAL_OFFSET) == ZIP64_SIZE_MARK;
}

// Reads count bytes at offset; true when all of them came and the first four
// are a ZIP64 signature ending in last.
static bool ReadZip64Record(uint64_t offset, BYTE* record, UINT count, BYTE last) {
  return SeekArchiveFile(offset) && _lread(state.archiveFile, record, count) == count && IsZip64Signature(record, last);
}

// The end record must be where the builder put it. When it says ZIP64, the
// locator must stand right in front of it and name a ZIP64 end record that
// lies, whole, before the locator: an archive cut or patched there is
// damaged, not a set to guess at.
void CheckEndRecord() {
  uint32_t offset = sfxConfig.endRecordOffset;
  if (offset == 0) return;
  BYTE record[4 + END_RECORD_SIZE];
  if (!SeekArchiveFile(offset) || _lread(state.archiveFile, record, 4) != 4 || memcmp(record, state.sigEnd, 4) != 0)
    ShowFatal(Msg(MSG_DAMAGED));
  // A record that the file cuts short has nothing to say about ZIP64.
  if (_lread(state.archiveFile, record + 4, END_RECORD_SIZE) != END_RECORD_SIZE || !SaysZip64(record + 4)) return;
  BYTE locator[4 + ZIP64_LOCATOR_SIZE];
  const uint32_t locatorSize = sizeof locator, endSize = 4 + ZIP64_END_RECORD_SIZE;
  if (offset < locatorSize + endSize ||
      !ReadZip64Record(offset - locatorSize, locator, locatorSize, ZIP64_LOCATOR_LAST))
    ShowFatal(Msg(MSG_DAMAGED));
  uint64_t at = ReadLe64(locator + 4 + ZIP64_LOCATOR_OFFSET);
  BYTE end[4];
  if (at > offset - locatorSize - endSize || !ReadZip64Record(at, end, 4, ZIP64_END_LAST)) ShowFatal(Msg(MSG_DAMAGED));
}

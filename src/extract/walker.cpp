// The archive walker.
//
// The walk is driven by nothing but the 4-byte signature in front of each
// record; its position in archiveFile (the file's, less what the read-ahead
// holds) is its only cursor. It never seeks
// to the central directory: local headers alone drive extraction, and the
// central records and the end record are merely stepped over so that the
// walk ends where the archive does. A spanned set is walked more leniently
// (unknown words are stepped over 4 bytes at a time, the walk ends at the
// first central header), since its volumes may carry markers between records.
#include "extract/walker.h"

#include <string.h>

#include "extract/entry.h"
#include "extract/input_stream.h"
#include "extract/spanned.h"
#include "extract/zip64.h"
#include "format/zip_records.h"
#include "services/fatal.h"
#include "services/messages.h"
#include "state/extract_state.h"

enum { SIGNATURE_SIZE = 4 };

// Reads the next record signature; when a spanned volume ends inside it, the
// rest of it comes from the start of the next disk.
static void ReadSignature(BYTE* signature) {
  if (ReadArchive(signature, SIGNATURE_SIZE) == SIGNATURE_SIZE) return;
  ReadError(state.spanned ? READ_ERROR_SIGNATURE_SPANNED : READ_ERROR_SIGNATURE);
}

// Central and end records are met only outside a spanned set (the walk of a
// set ends at the first central header), where ReadArchive asks for no disk.
void SkipCentralRecord() {
  BYTE record[CENTRAL_RECORD_SIZE];
  if (ReadArchive(record, CENTRAL_RECORD_SIZE) != CENTRAL_RECORD_SIZE) ReadError(READ_ERROR_CENTRAL_RECORD);
  UINT nameLength = ReadLe16(record + CD_NAME_LENGTH);
  if (nameLength > MAX_NAME_LENGTH) ShowFatal(Msg(MSG_NAME_TOO_LONG));
  ReadName(nameLength, state.targetPath);
  SkipArchiveBytes(ReadLe16(record + CD_EXTRA_LENGTH));
  SkipArchiveBytes(ReadLe16(record + CD_COMMENT_LENGTH));
}

// The walk ends here and reads nothing after the record, so its comment is
// not stepped over: a comment that the file cuts short is no reason to report
// damage once every entry is out.
void SkipEndRecord() {
  BYTE record[END_RECORD_SIZE];
  if (ReadArchive(record, END_RECORD_SIZE) != END_RECORD_SIZE) ReadError(READ_ERROR_END_RECORD);
}

static bool Is(const BYTE* signature, const BYTE* known) { return memcmp(signature, known, SIGNATURE_SIZE) == 0; }

void WalkArchive() {
  for (;;) {
    BYTE signature[SIGNATURE_SIZE];
    ReadSignature(signature);
    if (Is(signature, state.sigLocal)) {
      ExtractEntry();
    } else if (Is(signature, state.sigDescriptor)) {
      // Between records only a split archive's leading marker may stand.
      if (!state.spanned) ShowFatal(Msg(MSG_INVALID_HEADER));
    } else if (Is(signature, state.sigCentral)) {
      if (state.spanned) return;
      SkipCentralRecord();
    } else if (Is(signature, state.sigEnd)) {
      SkipEndRecord();
      return;
    } else if (SkipZip64Record(signature)) {
      // between the central directory and the end record of a ZIP64 archive
    } else if (!Is(signature, state.sigSpanMarker) && !state.spanned) {
      ShowFatal(Msg(MSG_INVALID_HEADER));
    }
  }
}

// The header text block between the stub and the archive.
#include "startup/header_text.h"

#include <string.h>

#include "extract/input_stream.h"
#include "extract/spanned.h"
#include "format/sfx_config.h"
#include "services/fatal.h"
#include "services/process_code_page.h"
#include "startup/bounded_copy.h"
#include "startup/startup.h"
#include "state/extract_state.h"

// The buffers hold the longest texts the builder may write.
static_assert((int)FOLDER_SIZE > (int)HEADER_FOLDER_LIMIT, "unzipFolder holds a whole folder text");
static_assert(STARTUP_MESSAGE_SIZE == HEADER_MESSAGE_LIMIT + 1, "startupMessage holds a whole message");
static_assert(CAPTION_SIZE == HEADER_CAPTION_LIMIT + 1, "captionText holds a whole caption");
static_assert(INFO_SIZE == HEADER_INFO_LIMIT + 1, "infoText holds a whole info text");

// The string after the one at p. last is the block's final byte, which is
// always a NUL: a block that runs out of strings yields empty ones there.
static const char* NextString(const char* p, const char* last) {
  p += strlen(p) + 1;
  return p > last ? last : p;
}

// The code page the texts are to be converted from, or 0 to keep them as
// stored. The builder marks texts it stored as UTF-8; texts without the mark
// are in the legacy code page of the systems the file was made for, which is
// also the process code page where that is not UTF-8.
static UINT TextCodePage() {
  if (sfxConfig.flags & SFX_TEXTS_UTF8) return CP_UTF8;
  return IsUtf8Process() ? LegacyCodePage() : 0;
}

// Copies the text s into dst (size bytes) in the process code page. A text
// is cut to size before it is converted and again after, on a whole
// character: UTF-8 may take three bytes for a legacy one.
static void TakeText(char* dst, size_t size, const char* s) {
  char cut[STARTUP_MESSAGE_SIZE];
  char converted[3 * STARTUP_MESSAGE_SIZE];
  CopyBounded(cut, size, s);
  UINT from = TextCodePage();
  BOOL replaced;
  CopyBounded(dst, size,
              from && ToProcessCodePage(from, cut, converted, sizeof converted, &replaced) ? converted : cut);
}

void ReadHeaderText() {
  uint32_t offset = sfxConfig.headerTextOffset;
  uint32_t end = sfxConfig.archiveStart;
  if (offset == 0) return;
  if (end < offset) ShowHeaderCorrupt();
  uint32_t length = end - offset;
  if (length > HEADER_TEXT_LIMIT) length = HEADER_TEXT_LIMIT;

  // The block lies in the executable, which is the first volume of a set.
  if (state.spanned) PromptForDisk(1, TRUE);
  if (!SeekArchiveFile(offset)) ShowHeaderCorrupt();

  // Zero-filled one byte beyond the longest block: every string ends.
  char block[HEADER_TEXT_LIMIT + 1];
  memset(block, 0, sizeof block);
  if (_lread(state.archiveFile, block, length) != length) ShowHeaderCorrupt();
  const char* last = block + HEADER_TEXT_LIMIT;

  const char* s = block;
  TakeText(state.unzipFolder, HEADER_FOLDER_LIMIT + 1, s);
  s = NextString(s, last);
  // String 2: the program to run after extraction, only with SFX_RUN.
  if (sfxConfig.flags & SFX_RUN) TakeText(state.runCommand, sizeof state.runCommand, s);
  s = NextString(s, last);
  if (*s) {
    // A message that could not be kept must not be skipped silently (it may
    // be a question that gates the extraction).
    state.startupMessage = (char*)LocalAlloc(LPTR, STARTUP_MESSAGE_SIZE);
    if (!state.startupMessage) ShowHeaderCorrupt();
    TakeText(state.startupMessage, STARTUP_MESSAGE_SIZE, s);
  }
  s = NextString(s, last);
  if (sfxConfig.flags & SFX_CAPTION) TakeText(state.captionText, CAPTION_SIZE, s);
  s = NextString(s, last);
  TakeText(state.infoText, INFO_SIZE, s);
}

// The message table: the resource block inflated into memory once at
// start-up, and Msg(n) over it.
//
// The block is the stub's own data, covered by the stub CRC test that runs
// before it is loaded, so a damaged stream is not looked for here; only data
// that would run past the 5617 bytes meant for it is caught, by two guard
// bytes placed right behind them.
#include "startup/messages.h"

#include <string.h>

#include "codec/inflate.h"
#include "resources/resource_block.h"
#include "startup/fatal.h"
#include "state/extract_state.h"

enum { GUARD_0 = 0xDE, GUARD_1 = 0xAD };

void InflateIntoMemory(const BYTE* packed, int32_t packedSize, BYTE* out) {
  // The input stream hands out the bytes at inputPos, all of them unread;
  // the output stage lets stagePos run on through out. No entry is being
  // read, so the stream has no file data to fall back on.
  state.inputPos = packed;
  state.inputLeft = packedSize;
  state.compressedLeft = 0;
  state.stagePos = out;
  state.stageCount = 0;
  state.memoryMode = TRUE;
  Inflate();
  state.memoryMode = FALSE;
  state.inputPos = nullptr;
}

void LoadResourcesFrom(const BYTE* packed, int32_t packedSize) {
  BYTE* work = (BYTE*)LocalAlloc(LPTR, RESOURCE_ALLOC);
  if (!work) ShowHeaderCorrupt();
  work[RESOURCE_LIMIT] = GUARD_0;
  work[RESOURCE_LIMIT + 1] = GUARD_1;
  InflateIntoMemory(packed, packedSize, work);
  BYTE* table = nullptr;
  if (work[RESOURCE_LIMIT] == GUARD_0 && work[RESOURCE_LIMIT + 1] == GUARD_1) {
    // Only the texts change code page; the template behind them is binary.
    OemToCharBuffA((LPCSTR)work, (LPSTR)work, kMessageOffsets[TEMPLATE_ENTRY]);
    table = (BYTE*)GlobalAlloc(GPTR, RESOURCE_ALLOC);
    if (table) memcpy(table, work, RESOURCE_ALLOC);
  }
  LocalFree(work);
  if (!table) ShowHeaderCorrupt();
  state.messages = table;
}

void LoadResources() { LoadResourcesFrom(kResourceBlock, kResourceBlockSize); }

#ifdef _WIN32
const char* Msg(int n) { return (const char*)state.messages + kMessageOffsets[n]; }
#else
#include "resources/message_texts.h"

// Natively, before the table is loaded, the texts come straight from
// message_texts.h, so that a unit test of a single routine need not inflate
// the table first. Once loaded, the table is what Msg serves, as in the stub.
const char* Msg(int n) {
  if (state.messages) return (const char*)state.messages + kMessageOffsets[n];
  return n < MESSAGE_COUNT ? kMessageTexts[n] : "";
}
#endif

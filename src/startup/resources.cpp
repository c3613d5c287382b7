// The message table: the resource block inflated into memory once at
// start-up; Msg(n) serves it (services/messages.cpp).
//
// The block is the stub's own data, covered by the stub CRC test that runs
// before it is loaded, so a damaged stream is not looked for here; only data
// that would run past the 5617 bytes meant for it is caught, by two guard
// bytes placed right behind them.
#include "startup/resources.h"

#include <string.h>

#include "extract/memory_inflate.h"
#include "resources/resource_block.h"
#include "services/fatal.h"
#include "state/extract_state.h"

enum { GUARD_0 = 0xDE, GUARD_1 = 0xAD };

void LoadResourcesFrom(const BYTE* packed, int32_t packedSize) {
  BYTE* work = (BYTE*)LocalAlloc(LPTR, RESOURCE_ALLOC);
  if (!work) ShowHeaderCorrupt();
  work[RESOURCE_LIMIT] = GUARD_0;
  work[RESOURCE_LIMIT + 1] = GUARD_1;
  int result = InflateIntoMemory(packed, packedSize, work);
  BYTE* table = nullptr;
  // A stream that fails to decode is as damaged as one that runs too long.
  if (result == 0 && work[RESOURCE_LIMIT] == GUARD_0 && work[RESOURCE_LIMIT + 1] == GUARD_1) {
    // The entries lie back to back: NUL-terminated texts, and the two
    // templates of their known sizes among them. A text is looked for no further than
    // the guard bytes, and the NUL behind them in the table ends any text.
    uint32_t at = 0;
    for (int n = 0; n < RESOURCE_ENTRY_COUNT; n++) {
      state.messageOffsets[n] = (uint16_t)(at < RESOURCE_LIMIT ? at : (uint32_t)RESOURCE_LIMIT);
      if (n == TEMPLATE_ENTRY)
        at += MAIN_TEMPLATE_SIZE;
      else if (n == MSG_PASSWORD_TEMPLATE)
        at += PASSWORD_TEMPLATE_SIZE;
      else
        while (at < RESOURCE_LIMIT && work[at++]) {
        }
    }
    // Only the texts before the template change code page: the template is
    // binary, the texts behind it are ASCII.
    OemToCharBuffA((LPCSTR)work, (LPSTR)work, state.messageOffsets[TEMPLATE_ENTRY]);
    table = (BYTE*)GlobalAlloc(GPTR, RESOURCE_ALLOC + 1);
    if (table) memcpy(table, work, RESOURCE_ALLOC);
  }
  LocalFree(work);
  if (!table) ShowHeaderCorrupt();
  state.messages = table;
}

void LoadResources() { LoadResourcesFrom(kResourceBlock, kResourceBlockSize); }

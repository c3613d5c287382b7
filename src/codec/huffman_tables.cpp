// Huffman lookup tables for the Inflater.
//
// A code is decoded by indexing a table with the next w stream bits (the
// first stream bit is the least significant index bit). Codes no longer than
// the root width w take one lookup; a longer code finds a link in the root
// slot of its first w bits and goes on in a sub-table, made as narrow as the
// codes below it allow. The codes are therefore generated bit-reversed: the
// "next" code is found by a reversed increment, and every slot whose low
// bits equal a code's reversed bits is filled with that code's entry.
//
// Memory: each table is one zero-filled heap block of 2^tb + 1 slots. The
// first slot is not part of the table; its next field links the block to the
// block allocated after it by the same build. A table is handed out as the
// address of its second slot, so the link of any table lies just before it,
// and the root alone is enough to free the whole chain (FreeHuftTable).
#include <string.h>

#include "codec/inflate.h"
#include "codec/inflate_io.h"
#include "state/extract_state.h"

enum { MAX_LEVELS = HUFT_MAX_LENGTH };

// Allocates a zeroed block of `size` table slots plus the link slot, appends
// it to the chain after the block *last (as the root when there is none),
// makes up (when given) a link to it, and returns the table (the slot after
// the link). When the block cannot be had, or a link cannot reach it,
// releases the chain that starts at *chain and ends the program with "not
// enough memory".
static HuftEntry* AllocateTable(unsigned size, HuftEntry** chain, HuftEntry** last, HuftEntry* up) {
  HuftEntry* block = (HuftEntry*)LocalAlloc(LPTR, (size + 1) * sizeof(HuftEntry));
  if (block && ((*last && !SetHuftNext(*last, block + 1)) || (up && !SetHuftNext(up, block + 1)))) {
    if (*last) SetHuftNext(*last, nullptr);
    LocalFree(block);
    block = nullptr;
  }
  if (!block) {
    FreeHuftTable(*chain);
    *chain = nullptr;
    InflateOutOfMemory();
  }
  if (!*last) *chain = block + 1;
  *last = block;  // its link is zero: the chain ends here for now
  return block + 1;
}

int BuildHuftTable(const uint16_t* lengths, unsigned n, unsigned s, const uint16_t* bases, const uint16_t* extras,
                   HuftEntry** root, int* width) {
  // count[L]: codes of length L. offset[L]: where the symbols of length L go
  // in list, which holds the used symbols by length, then by symbol.
  unsigned count[HUFT_MAX_LENGTH + 1] = {};
  unsigned offset[HUFT_MAX_LENGTH + 2];
  uint16_t list[HUFT_MAX_SYMBOLS];
  for (unsigned i = 0; i < n; i++) count[lengths[i]]++;
  *root = nullptr;
  if (count[0] == n) {  // no code at all
    *width = 0;
    return 0;
  }

  // The root width is the requested one, clamped to the code's lengths.
  int minLen = 1;
  while (!count[minLen]) minLen++;
  int maxLen = HUFT_MAX_LENGTH;
  while (!count[maxLen]) maxLen--;
  int w = *width;
  if (w < minLen) w = minLen;
  if (w > maxLen) w = maxLen;
  *width = w;

  // Kraft test: `missing` counts the maxLen-bit patterns no code takes. They
  // become filler codes of length maxLen (invalid entries) so that every
  // table is filled completely.
  int missing = 1 << minLen;
  for (int L = minLen; L < maxLen; L++, missing <<= 1)
    if ((missing -= (int)count[L]) < 0) return 2;
  if ((missing -= (int)count[maxLen]) < 0) return 2;
  count[maxLen] += (unsigned)missing;

  offset[1] = 0;
  for (int L = 1; L < maxLen; L++) offset[L + 1] = offset[L] + count[L];
  for (unsigned i = 0; i < n; i++)
    if (lengths[i]) list[offset[lengths[i]]++] = (uint16_t)i;
  const unsigned placed = offset[maxLen];  // used symbols, fillers excluded

  // Generation state. code: the current code, bit-reversed. level: depth of
  // the current table (-1 before the root). before: bits consumed by the
  // tables above the current one (a multiple of w). saved[level]: the low
  // `before` bits of code when that level's table was opened; the table is
  // finished when they change. tables[level]: the table open at each level.
  HuftEntry* tables[MAX_LEVELS];
  unsigned saved[MAX_LEVELS];
  HuftEntry* last = nullptr;  // the block allocated last (none yet: the next is the root)
  HuftEntry* current = nullptr;
  unsigned currentSize = 0;
  unsigned code = 0;
  int level = -1;
  int before = -w;
  unsigned next = 0;  // index into list
  HuftEntry entry = {};
  saved[0] = 0;
  // The root holds only codes up to w bits, and they all come before any
  // sub-table opens. It is filled by doubling rather than by replication: a
  // code of length L goes once into the root's first 2^L slots, and before
  // a longer code comes, those slots are copied after themselves (Double).
  // Slot for slot the table is the same; the copies are whole runs. (With
  // no sub-table the last code is w bits long, so its Double completes it.)
  int rootFill = 0, rootBits = 0;  // the first 2^rootFill slots of tables[0] are final
  auto Double = [&](int upTo) {
    HuftEntry* const root0 = tables[0];
    for (; rootFill < upTo; rootFill++) memcpy(root0 + (1u << rootFill), root0, (sizeof *root0) << rootFill);
  };

  for (int L = minLen; L <= maxLen; L++) {
    for (unsigned a = count[L]; a-- != 0;) {  // a: codes of length L after this one
      // Open tables down to the level that holds codes of length L.
      while (L > before + w) {
        level++;
        before += w;
        int limit = maxLen - before < w ? maxLen - before : w;
        // A table is never wider than w: it is indexed by the w bits that
        // follow the tables above it, and the links into the next level are
        // placed by those bits alone. So a level that code L passes through
        // on its way down gets the full width, and one that starts at the
        // limit is not widened.
        int tb = L - before < w ? L - before : w;
        unsigned room = 1u << tb;
        if (room > a + 1 && tb < limit) {
          // Too few codes of length L to fill a tb-bit table: widen it while
          // the longer codes below it leave patterns over, up to limit.
          room -= a + 1;
          for (int Lnext = L + 1; ++tb < limit; Lnext++) {
            if ((room <<= 1) <= count[Lnext]) break;
            room -= count[Lnext];
          }
        }
        currentSize = 1u << tb;
        if (level == 1) Double(rootBits);  // the root is complete before it links
        HuftEntry* up = level > 0 ? &tables[level - 1][code >> (before - w)] : nullptr;
        current = AllocateTable(currentSize, root, &last, up);
        tables[level] = current;
        if (level == 0) {
          rootFill = L;
          rootBits = tb;
        }
        if (up) {
          saved[level] = code;
          up->op = (uint8_t)(HUFT_LITERAL + tb);
          up->bits = (uint8_t)w;
        }
      }

      // The entry for this code. Fillers repeat the last real value.
      entry.bits = (uint8_t)(L - before);
      if (next >= placed) {
        entry.op = HUFT_INVALID;
      } else {
        unsigned v = list[next++];
        if (v < s) {
          entry.op = v < 256 ? HUFT_LITERAL : HUFT_END_OF_BLOCK;
          entry.value = (uint16_t)v;
        } else {
          entry.op = (uint8_t)extras[v - s];
          entry.value = bases[v - s];
        }
      }
      unsigned size = currentSize;
      if (level == 0) {  // the root: once, into its first 2^L slots
        Double(L);
        size = 1u << L;
      }
      for (unsigned j = code >> before; j < size; j += 1u << (L - before)) current[j] = entry;

      // Reversed increment of the L-bit code.
      unsigned bit = 1u << (L - 1);
      while (code & bit) {
        code ^= bit;
        bit >>= 1;
      }
      code ^= bit;

      // Step back over the tables this code has finished.
      while ((code & ((1u << before) - 1)) != saved[level]) {
        level--;
        before -= w;
      }
    }
  }
  return missing > 0 && maxLen != 1 ? 1 : 0;
}

void FreeHuftTable(HuftEntry* root) {
  while (root) {
    HuftEntry* block = root - 1;
    root = HuftNext(block);
    LocalFree(block);
  }
}

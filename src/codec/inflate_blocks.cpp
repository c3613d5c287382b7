// The Inflater's driver, block header and the three block decoders (stored,
// fixed codes, dynamic codes), and the hand-over of the window.
//
// State (ExtractState), besides the bit input of bit_input.cpp:
//   - SlideWindow: WINDOW_SIZE bytes of circular history; never cleared, so a
//     run starts with what the previous run left (zeros after start-up).
//   - windowPos: where the next decoded byte goes, 0..32767 between
//     operations. When it reaches 32768 the whole window is handed on with
//     FlushWindow(32768) and it returns to 0; the end of the run hands on the
//     rest. The whole blocks of a hand-over go out straight from the window
//     while the stage is empty (HandOnBlocks); the rest passes through the
//     stage, so the output is always counted in 2048-byte blocks.
//
// Every block builds its tables at its start and frees them before it
// returns, whatever its result. They are kept in state.blockTables meanwhile,
// so that an abort from inside the block does not lose them.
#include <string.h>

#include "codec/inflate.h"
#include "codec/inflate_io.h"
#include "format/byte_order.h"
#include "state/extract_state.h"

enum {
  LITERAL_CODES = 288,  // fixed literal/length code
  DISTANCE_CODES = 30,
  MAX_LITERAL_CODES = 286,  // dynamic nl
  CODE_LENGTH_CODES = 19,
  SIMPLE_LITERALS = 257,  // literals and end of block decode to themselves
};

const uint16_t CodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
// Symbols 286 and 287 get 99 extra bits: their slots decode as invalid.
const uint16_t LengthBase[31] = {3,  4,  5,  6,  7,  8,  9,  10,  11,  13,  15,  17,  19,  23, 27, 31,
                                 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 0,  0};
const uint16_t LengthExtra[31] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,  2, 2,
                                  3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, 99, 99};
const uint16_t DistanceBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                   33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                   1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint16_t DistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// ---- Hand-over ------------------------------------------------------------------

void FlushWindow(unsigned count, bool last) {
  const BYTE* from = state.SlideWindow;
  if (state.memoryMode) {  // no block is written, the bytes simply go on
    memcpy(state.stagePos, from, count);
    state.stagePos += count;
    state.stageCount = (int32_t)((state.stageCount + count) & (CHUNK_SIZE - 1));
    return;
  }
  while (count) {
    // Whole blocks while the stage is empty go out straight from the window,
    // at the end of the run with the last, partial block in the same write.
    if (state.stageCount == 0 && count >= CHUNK_SIZE) {
      unsigned blocks = count / CHUNK_SIZE;
      unsigned tail = last ? count % CHUNK_SIZE : 0;
      HandOnBlocks(from, blocks, tail);
      from += blocks * CHUNK_SIZE + tail;
      count -= blocks * CHUNK_SIZE + tail;
      continue;
    }
    unsigned piece = (unsigned)(CHUNK_SIZE - state.stageCount);
    if (piece > count) piece = count;
    memcpy(state.stagePos, from, piece);
    from += piece;
    count -= piece;
    state.stagePos += piece;
    state.stageCount += (int32_t)piece;
    if (state.stageCount == CHUNK_SIZE) FlushOutput();
  }
}

// ---- Driver -----------------------------------------------------------------

void ReleaseInflateTables() {
  for (HuftEntry*& t : state.blockTables) {
    FreeHuftTable(t);
    t = nullptr;
  }
}

int Inflate() {
  ReleaseInflateTables();  // left by an aborted run, if any
  state.windowPos = 0;
  state.bitCount = 0;
  state.bitBuf = 0;
  state.phantomBytes = 0;
  int last, r;
  do r = InflateBlock(&last);
  while (!r && !last);
  if (r) return r;  // what the window holds since its last hand-over is dropped
  FlushWindow(state.windowPos, true);
  return INFLATE_OK;
}

int InflateBlock(int* last) {
  *last = (int)ReadBits(1);
  unsigned type = ReadBits(2);
  if (ReadPastEnd()) return INFLATE_BAD_DATA;
  switch (type) {
    case 0:
      return InflateStored();
    case 1:
      return InflateFixed();
    case 2:
      return InflateDynamic();
    default:
      return INFLATE_BAD_CODE;
  }
}

// ---- Stored blocks ------------------------------------------------------------

void AdvanceWindow(unsigned n) {
  state.windowPos = (uint16_t)(state.windowPos + n);
  if (state.windowPos == WINDOW_SIZE) {
    FlushWindow(WINDOW_SIZE);
    state.windowPos = 0;
  }
}

int InflateStored() {
  DropBits(state.bitCount & 7);  // to a byte boundary
  unsigned len;
  len = ReadBits(16);
  NeedBits(16);
  if (len != (~state.bitBuf & 0xFFFF)) return INFLATE_BAD_DATA;
  DropBits(16);
  if (ReadPastEnd()) return INFLATE_BAD_DATA;

  // The header leaves no bits pending: LEN and its complement were each
  // taken with NeedBits(16) from a byte boundary. So the bytes come straight
  // from the input chunk, as many at a time as the chunk and the window
  // allow; near the chunk's end they come one by one through
  // NextArchiveByte, which refills exactly where a byte-by-byte copy would.
  while (len) {
    BYTE* to = state.SlideWindow + state.windowPos;
    if (state.inputLeft < inflateFastMargin) {
      uint16_t cell;
      if (NextArchiveByte(&cell) == END_OF_DATA) return INFLATE_BAD_DATA;
      *to = (BYTE)cell;
      len--;
      AdvanceWindow(1);
      continue;
    }
    unsigned piece = WINDOW_SIZE - state.windowPos;
    if (piece > len) piece = len;
    if (piece > (unsigned)state.inputLeft) piece = (unsigned)state.inputLeft;
    memcpy(to, state.inputPos, piece);
    state.inputPos += piece;
    state.inputLeft -= (int32_t)piece;
    len -= piece;
    AdvanceWindow(piece);
  }
  return INFLATE_OK;
}

// ---- Fixed and dynamic codes -----------------------------------------------

// Builds the literal/length and distance tables from one list of lengths and
// runs InflateCodes over them. An incomplete distance code is accepted only
// when allowIncomplete (the fixed code, whose codes 30 and 31 are unused).
// An empty literal/length code is refused; an empty distance code leaves no
// distance table, and a length symbol then ends the block with result 1.
static int DecodeWithCodes(const uint16_t* lengths, unsigned nl, unsigned nd, int bl, int bd, bool allowIncomplete) {
  HuftEntry** tables = state.blockTables;
  int r = BuildHuftTable(lengths, nl, SIMPLE_LITERALS, LengthBase, LengthExtra, &tables[0], &bl);
  if (r == 0 && !tables[0]) r = INFLATE_BAD_DATA;
  if (r == 0) {
    r = BuildHuftTable(lengths + nl, nd, 0, DistanceBase, DistanceExtra, &tables[1], &bd);
    if (r == 1 && allowIncomplete) r = 0;
  }
  if (r == 0) r = InflateCodes(tables[0], tables[1], (unsigned)bl, (unsigned)bd);
  ReleaseInflateTables();
  return r;
}

int InflateFixed() {
  uint16_t lengths[LITERAL_CODES + DISTANCE_CODES];
  unsigned i = 0;
  for (; i < 144; i++) lengths[i] = 8;
  for (; i < 256; i++) lengths[i] = 9;
  for (; i < 280; i++) lengths[i] = 7;
  for (; i < LITERAL_CODES; i++) lengths[i] = 8;
  for (; i < LITERAL_CODES + DISTANCE_CODES; i++) lengths[i] = 5;
  return DecodeWithCodes(lengths, LITERAL_CODES, DISTANCE_CODES, FIXED_LITERAL_BITS, FIXED_DISTANCE_BITS, true);
}

// Reads the nl + nd code lengths of a dynamic block with the code-length
// table tc (root width w) into lengths. 0 or 1 (a repeat past the end).
static int ReadCodeLengths(const HuftEntry* tc, unsigned w, uint16_t* lengths, unsigned total) {
  unsigned prev = 0;
  for (unsigned i = 0; i < total;) {
    NeedBits(w);
    const HuftEntry& e = tc[state.bitBuf & MaskBits[w]];
    DropBits(e.bits);
    unsigned sym = e.value;  // always resolved at the root
    if (sym < 16) {
      lengths[i++] = (uint16_t)(prev = sym);
      continue;
    }
    unsigned repeat, value = 0;
    if (sym == 16) {
      repeat = 3 + ReadBits(2);
      value = prev;
    } else if (sym == 17) {
      repeat = 3 + ReadBits(3);
    } else {
      repeat = 11 + ReadBits(7);
    }
    if (i + repeat > total) return INFLATE_BAD_DATA;
    while (repeat--) lengths[i++] = (uint16_t)value;
    prev = value;
  }
  return INFLATE_OK;
}

int InflateDynamic() {
  uint16_t lengths[MAX_LITERAL_CODES + DISTANCE_CODES];
  unsigned nl = 257 + ReadBits(5);
  unsigned nd = 1 + ReadBits(5);
  unsigned nb = 4 + ReadBits(4);
  if (nl > MAX_LITERAL_CODES || nd > DISTANCE_CODES) return INFLATE_BAD_DATA;
  for (unsigned j = 0; j < CODE_LENGTH_CODES; j++) lengths[CodeLengthOrder[j]] = (uint16_t)(j < nb ? ReadBits(3) : 0);

  HuftEntry*& tc = state.blockTables[0];
  int w = CODE_LENGTH_BITS;
  int r = BuildHuftTable(lengths, CODE_LENGTH_CODES, CODE_LENGTH_CODES, nullptr, nullptr, &tc, &w);
  if (r == 0 && !tc) r = INFLATE_BAD_DATA;  // no code-length code at all
  if (r == 0) r = ReadCodeLengths(tc, (unsigned)w, lengths, nl + nd);
  ReleaseInflateTables();
  if (r) return r;
  if (ReadPastEnd()) return INFLATE_BAD_DATA;
  return DecodeWithCodes(lengths, nl, nd, DynamicLiteralBits, DynamicDistanceBits, false);
}

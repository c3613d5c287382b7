// The Inflater's bit input: stream bits taken one byte at a time from
// NextArchiveByte into state.bitBuf, least significant bit first.
//
// Invariants between calls:
//   - bitBuf holds bitCount pending bits in its low end; the bits above them
//     are zero.
//   - After NeedBits(n): n <= bitCount <= n + 7, so with n <= 16 at most 23
//     bits are pending and the 32-bit bitBuf never overflows.
//   - NeedBits fetches whole bytes only when the bits pending run short. So
//     the input stream is read no further than the decoder's widest
//     look-ahead: a table lookup asks for the table's full width before the
//     code's own length is known.
//
// The end of the data. NextArchiveByte then supplies no byte; NeedBits puts
// in a zero byte instead and counts it in state.phantomBytes. Such bytes lie
// on top of every real bit, so the stream is sound as long as bitCount >=
// 8 * phantomBytes: a look-ahead may reach into them, a consumed bit may
// not. ReadPastEnd tells when one was consumed; the decoders test it and end
// the run with result 1 rather than decode zeros forever.
#include "codec/inflate.h"
#include "codec/inflate_io.h"
#include "state/extract_state.h"

const uint16_t MaskBits[17] = {0x0000, 0x0001, 0x0003, 0x0007, 0x000F, 0x001F, 0x003F, 0x007F, 0x00FF,
                               0x01FF, 0x03FF, 0x07FF, 0x0FFF, 0x1FFF, 0x3FFF, 0x7FFF, 0xFFFF};

void NeedBits(unsigned n) {
  while (state.bitCount < n) {
    uint16_t cell = 0;
    if (NextArchiveByte(&cell) == END_OF_DATA) state.phantomBytes++;
    state.bitBuf |= (uint32_t)cell << state.bitCount;
    state.bitCount += 8;
  }
}

void DropBits(unsigned n) {
  state.bitBuf >>= n;
  state.bitCount = (uint16_t)(state.bitCount - n);
}

unsigned ReadBits(unsigned m) {
  NeedBits(m);
  unsigned v = state.bitBuf & MaskBits[m];
  DropBits(m);
  return v;
}

bool ReadPastEnd() { return state.bitCount < 8u * state.phantomBytes; }

const HuftEntry* DecodeEntry(const HuftEntry* table, unsigned w) {
  NeedBits(w);
  const HuftEntry* e = &table[state.bitBuf & MaskBits[w]];
  while (e->op > HUFT_LITERAL) {
    if (e->op == HUFT_INVALID) return nullptr;
    DropBits(e->bits);
    unsigned j = e->op - HUFT_LITERAL;
    NeedBits(j);
    e = &HuftNext(e)[state.bitBuf & MaskBits[j]];
  }
  DropBits(e->bits);
  return e;
}

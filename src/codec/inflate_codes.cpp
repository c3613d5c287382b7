// The code decoder of fixed and dynamic blocks: literal/length and distance
// codes, and the copy of matches inside the circular window.
//
// Two loops decode the same symbols the same way:
//
//   - InflateFast runs while the input chunk holds at least FAST_MARGIN
//     bytes at the start of a symbol. It keeps the stream bits in a machine
//     word (64 bits natively, 32 in the stub) and refills it a whole word at a
//     time straight from state.inputPos, so that a symbol costs one refill
//     and its table lookups, with no call per byte.
//   - Near the end of the chunk, one symbol at a time is decoded over the
//     state's bit input (NeedBits, DecodeEntry), fetching with NextArchiveByte.
//
// Why the two read the input alike. The fast loop only takes bytes that are
// already in the current chunk, never refills and never looks at the end of
// the data. When it stops it gives back the whole bytes it took but did not
// use, so the bit state it leaves is one that the careful loop could have
// reached. A refill happens only when the bits pending run short with the
// whole chunk taken, which is the same moment whoever took the chunk's last
// bytes. So refills, and the output hand-overs between them, come in the same
// order as with byte-by-byte fetches.
#include <string.h>

#include "codec/inflate.h"
#include "state/extract_state.h"

typedef uintptr_t BitWord;  // the fast loop's bit buffer

enum {
  WORD_BYTES = sizeof(BitWord),
  WORD_BITS = 8 * WORD_BYTES,
  WINDOW_MASK = WINDOW_SIZE - 1,
};

// FAST_MARGIN. A symbol takes at most 48 bits (15 + 5 for the length, 15 +
// 13 for the distance). With 64-bit words one refill at its start covers it;
// with 32-bit words up to three refills take at most 3 + 3 bytes before the
// last one loads a whole word: 10 bytes. And byte-by-byte fetching would
// look ahead at most 23 bits past what the symbol consumes, so it too would
// stay inside the chunk (16 bytes = 128 bits >= 48 + 23).
static_assert(FAST_MARGIN >= 10 && FAST_MARGIN * 8 >= 48 + 23, "fast loop margin");
#ifndef _WIN32
int32_t inflateFastMargin = FAST_MARGIN;
#endif

static inline BitWord LoadWord(const BYTE* p) {
  BitWord w;
  memcpy(&w, p, sizeof w);  // unaligned little-endian load
  return w;
}

// ---- Copies -------------------------------------------------------------------

// Copies n bytes forward from src to dst as a byte-by-byte copy would: an
// overlapping source (dst less than a word ahead of src) repeats its
// pattern. Word moves are used where no word reads what the same copy is
// still to write.
static inline void CopyBytes(BYTE* dst, const BYTE* src, unsigned n) {
  ptrdiff_t gap = dst - src;
  if ((gap >= WORD_BYTES || -gap >= (ptrdiff_t)n) && n >= WORD_BYTES) {
    // Whole words, then one last word that ends exactly at dst + n (it may
    // rewrite a few bytes with the values they already have).
    BYTE* end = dst + n;
    for (;;) {
      BitWord w = LoadWord(src);
      memcpy(dst, &w, sizeof w);
      dst += WORD_BYTES;
      src += WORD_BYTES;
      if (end - dst <= WORD_BYTES) break;
    }
    src -= WORD_BYTES - (end - dst);
    BitWord w = LoadWord(src);
    memcpy(end - WORD_BYTES, &w, sizeof w);
  } else if (gap == 1) {
    memset(dst, *src, n);
  } else {
    while (n--) *dst++ = *src++;
  }
}

// Copies a match of len bytes from dist (1..32768) bytes back, in pieces that
// end where the source or the destination reaches the end of the window;
// hands the window on whenever it fills. Returns the new window position.
static inline unsigned CopyMatch(BYTE* window, unsigned pos, unsigned dist, unsigned len) {
  unsigned src = pos - dist;
  for (;;) {
    src &= WINDOW_MASK;
    unsigned piece = WINDOW_SIZE - (src > pos ? src : pos);
    if (piece > len) piece = len;
    len -= piece;
    CopyBytes(window + pos, window + src, piece);
    pos += piece;
    src += piece;
    if (pos == WINDOW_SIZE) {
      FlushWindow(WINDOW_SIZE);
      pos = 0;
    }
    if (!len) return pos;
  }
}

// ---- The fast loop --------------------------------------------------------------

enum { FAST_INPUT_LOW = -1 };

// Decodes symbols while the chunk holds FAST_MARGIN bytes at the start of
// each. Returns INFLATE_OK at the end of the block, INFLATE_BAD_DATA for an
// invalid code, FAST_INPUT_LOW when the input ran low (at a symbol boundary).
static int InflateFast(const HuftEntry* tl, const HuftEntry* td, unsigned bl, unsigned bd) {
  // bits holds count valid bits; above them may lie the next bits of the
  // chunk (a refill loads a whole word but counts only whole bytes), which
  // the next refill ORs in again unchanged. taken: bytes this call took from
  // the chunk, the most recent on top of bits.
  BitWord bits = state.bitBuf;
  unsigned count = state.bitCount;
  const BYTE* in = state.inputPos;
  int32_t left = state.inputLeft;
  unsigned taken = 0;
  BYTE* window = state.SlideWindow;
  unsigned pos = state.windowPos;
  const unsigned lmask = MaskBits[bl];
  const unsigned dmask = MaskBits[bd];
  int result = FAST_INPUT_LOW;

#define FAST_REFILL()                                 \
  do {                                                \
    bits |= LoadWord(in) << count;                    \
    unsigned k_ = (WORD_BITS - 1 - count) >> 3;       \
    in += k_;                                         \
    left -= (int32_t)k_;                              \
    taken += k_;                                      \
    count += 8 * k_;                                  \
  } while (0)
#define FAST_DROP(n) \
  do {               \
    bits >>= (n);    \
    count -= (n);    \
  } while (0)
// e = the entry of the next code in table t (root mask m); 0 when invalid.
#define FAST_DECODE(e, t, m)                          \
  do {                                                \
    e = &(t)[bits & (m)];                             \
    while (e->op > HUFT_LITERAL) {                    \
      if (e->op == HUFT_INVALID) {                    \
        e = nullptr;                                  \
        break;                                        \
      }                                               \
      FAST_DROP(e->bits);                             \
      e = &e->next[bits & MaskBits[e->op - HUFT_LITERAL]]; \
    }                                                 \
    if (e) FAST_DROP(e->bits);                        \
  } while (0)

  while (left >= inflateFastMargin) {
    FAST_REFILL();
    const HuftEntry* e;
    FAST_DECODE(e, tl, lmask);
    if (!e) {
      result = INFLATE_BAD_DATA;
      break;
    }
    unsigned op = e->op;
    if (op == HUFT_LITERAL) {
      window[pos++] = (BYTE)e->value;
      if (pos == WINDOW_SIZE) {
        FlushWindow(WINDOW_SIZE);
        pos = 0;
      }
      continue;
    }
    if (op == HUFT_END_OF_BLOCK) {
      result = INFLATE_OK;
      break;
    }
    unsigned len = e->value + (unsigned)(bits & MaskBits[op]);
    FAST_DROP(op);
    if (!td) {  // no distance code in this block
      result = INFLATE_BAD_DATA;
      break;
    }
    if (WORD_BITS < 64) FAST_REFILL();
    FAST_DECODE(e, td, dmask);
    if (!e) {
      result = INFLATE_BAD_DATA;
      break;
    }
    op = e->op;
    if (WORD_BITS < 64 && count < op) FAST_REFILL();
    unsigned dist = e->value + (unsigned)(bits & MaskBits[op]);
    FAST_DROP(op);
    pos = CopyMatch(window, pos, dist, len);
  }
#undef FAST_REFILL
#undef FAST_DROP
#undef FAST_DECODE

  // Give back the whole bytes taken here and not used.
  unsigned back = count >> 3;
  if (back > taken) back = taken;
  in -= back;
  left += (int32_t)back;
  count -= 8 * back;
  state.bitBuf = (uint32_t)(bits & (((BitWord)1 << count) - 1));  // count <= 23 here
  state.bitCount = (uint16_t)count;
  state.inputPos = in;
  state.inputLeft = left;
  state.windowPos = (uint16_t)pos;
  return result;
}

// ---- The decoder ----------------------------------------------------------------

int InflateCodes(const HuftEntry* tl, const HuftEntry* td, unsigned bl, unsigned bd) {
  for (;;) {
    if (state.inputLeft >= inflateFastMargin) {
      int r = InflateFast(tl, td, bl, bd);
      if (r != FAST_INPUT_LOW) return r;
      continue;
    }
    // One symbol over the state's bit input.
    const HuftEntry* e = DecodeEntry(tl, bl);
    if (!e) return INFLATE_BAD_DATA;
    if (e->op == HUFT_LITERAL) {
      if (ReadPastEnd()) return INFLATE_BAD_DATA;
      state.SlideWindow[state.windowPos] = (BYTE)e->value;
      AdvanceWindow(1);
      continue;
    }
    if (e->op == HUFT_END_OF_BLOCK) return ReadPastEnd() ? INFLATE_BAD_DATA : INFLATE_OK;
    unsigned len = e->value + ReadBits(e->op);
    if (!td) return INFLATE_BAD_DATA;
    const HuftEntry* d = DecodeEntry(td, bd);
    if (!d) return INFLATE_BAD_DATA;
    unsigned dist = d->value + ReadBits(d->op);
    if (ReadPastEnd()) return INFLATE_BAD_DATA;
    state.windowPos = (uint16_t)CopyMatch(state.SlideWindow, state.windowPos, dist, len);
  }
}

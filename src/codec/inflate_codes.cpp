// The code decoder of fixed and dynamic blocks: literal/length and distance
// codes, and the copy of matches inside the circular window.
//
// Two loops decode the same symbols the same way:
//
//   - InflateFast runs while the input chunk holds at least FAST_MARGIN
//     bytes at the start of a symbol. It keeps the stream bits in a machine
//     word (64 bits natively, 32 in the stub) and refills it a whole word at a
//     time straight from state.inputPos, so that a symbol costs one refill
//     and its table lookups, with no call per byte. It calls nothing, so its
//     state stays in registers: for the rare events (the window fills, or a
//     copy would reach its last few bytes) it stops, and InflateCodes
//     handles them and starts it again.
//   - Near the end of the chunk, one symbol at a time is decoded over the
//     state's bit input (NeedBits, DecodeEntry), fetching with NextArchiveByte.
//
// Why the two read the input alike. Byte-by-byte fetching reads the next
// chunk (RefillInput) at the first NeedBits whose bits reach past the end of
// the current one. The fast loop only takes bytes that are already in the
// current chunk: it never refills and never meets the end of the data, and
// it stops while byte-by-byte fetching would still be inside the chunk too
// (FAST_MARGIN). When it stops it gives back the whole bytes it took but did
// not use. So the careful loop reaches the chunk's end at the same NeedBits
// as byte-by-byte fetching would, and refills, and the hand-overs of the
// window between them, come in the same order.
#include <string.h>

#include "codec/inflate.h"
#ifdef INFLATE_CHOOSES_COPIES
#include <cpuid.h>
#endif
#include "state/extract_state.h"

// The fast loop's bit buffer: a machine word. (The native fuzz build and the
// inflate bench also try the 32-bit stub's code paths on a 64-bit host:
// SFX_STUB32_PATHS.)
#ifdef SFX_STUB32_PATHS
typedef uint32_t BitWord;
#else
typedef uintptr_t BitWord;
#endif

// The fast loop keeps its own registers: it is not merged into its caller.
#define NOINLINE __attribute__((noinline))

enum {
  WORD_BYTES = sizeof(BitWord),
  WORD_BITS = 8 * WORD_BYTES,
  WINDOW_MASK = WINDOW_SIZE - 1,
};

// FAST_MARGIN. A symbol takes at most 48 bits (15 + 5 for the length, 15 +
// 13 for the distance). With 64-bit words one refill covers it, and the one
// after it (for the lookup ahead) loads a word at most 7 bytes further; with
// 32-bit words up to three refills take at most 3 + 3 bytes before the last
// one loads a whole word: 10 bytes. And byte-by-byte fetching would
// look ahead at most 23 bits past what the symbol consumes, so it too would
// stay inside the chunk (16 bytes = 128 bits >= 48 + 23).
static_assert(FAST_MARGIN >= 15 && FAST_MARGIN * 8 >= 48 + 23, "fast loop margin");
#ifndef _WIN32
int32_t inflateFastMargin = FAST_MARGIN;
#endif

static inline BitWord LoadWord(const BYTE* p) {
  BitWord w;
  memcpy(&w, p, sizeof w);  // unaligned little-endian load
  return w;
}

// ---- Copies -------------------------------------------------------------------

// Copies n >= WORD_BYTES bytes forward in whole words, the last one ending
// exactly at dst + n (it may rewrite a few bytes with the values they
// already have). Correct when src is at least a word behind dst, or the two
// do not overlap: no word then reads a byte that this copy still has to
// write.
static inline void CopyWords(BYTE* dst, const BYTE* src, unsigned n) {
  BYTE* const end = dst + n;
  for (;;) {
    BitWord w = LoadWord(src);
    memcpy(dst, &w, sizeof w);
    dst += WORD_BYTES;
    src += WORD_BYTES;
    if (end - dst <= WORD_BYTES) break;
  }
  BitWord w = LoadWord(src - (dst + WORD_BYTES - end));
  memcpy(end - WORD_BYTES, &w, sizeof w);
}

// Copies n bytes forward from src to dst as a byte-by-byte copy would: a
// source less than n bytes behind dst repeats its pattern. Calls nothing.
static inline void CopyBytes(BYTE* dst, const BYTE* src, unsigned n) {
  ptrdiff_t gap = dst - src;
  if (gap >= WORD_BYTES || -gap >= (ptrdiff_t)n) {
    if (n >= WORD_BYTES) {
      CopyWords(dst, src, n);
      return;
    }
    if (WORD_BYTES == 8 && n >= 4) {  // two 4-byte moves, overlapping in the middle
      uint32_t a, b;
      memcpy(&a, src, 4);
      memcpy(&b, src + n - 4, 4);
      memcpy(dst, &a, 4);
      memcpy(dst + n - 4, &b, 4);
      return;
    }
  } else if (gap > 0 && n > WORD_BYTES) {
    // A pattern shorter than a word. Once its first word is out, the
    // output behind dst repeats with every multiple of gap as its period;
    // one that is at least a word lets the rest go in whole words.
    for (int i = 0; i < WORD_BYTES; i++) dst[i] = src[i];
    unsigned period = (unsigned)gap;
    while (period < (unsigned)WORD_BYTES) period += (unsigned)gap;
    dst += WORD_BYTES;
    n -= WORD_BYTES;
    if (n >= (unsigned)WORD_BYTES) {
      CopyWords(dst, dst - period, n);
      return;
    }
    src = dst - period;
  }
  // Short copies, and a source that lies ahead and overlaps (distances near
  // 32768, whose source has wrapped around the window).
  while (n--) *dst++ = *src++;
}

// The fast loop's copy of a match whose source and destination both lie
// inside the window: n bytes from src to dst, where dist = dst - src taken
// as unsigned. The source lies behind (dist 1 to 32767) or, having wrapped
// around the window, at or ahead of dst, from the window's previous lap
// (dist 0, or so large that it stands for a negative difference); both end,
// with COPY_SPARE bytes to spare, within the allocated window (COPY_LIMIT).
// It goes in whole blocks (two 16-byte vectors a step where SSE2 is there to
// move them, as on every 64-bit x86; otherwise one word) and may run up to
// COPY_STEP - 1 bytes past dst + n, so the bytes there, history still, are
// read first and put back at the end. Every block is read after the blocks
// before it are written, so a source at least a block behind reads only
// bytes that are final, and one at or ahead of dst only bytes that no block
// has written yet. A source less than a block behind goes a word at a time;
// one less than a word behind repeats its pattern: the first word goes byte
// by byte, then words from the nearest multiple of dist that is at least a
// word back.
//
// The 32-bit paths copy in words, and take the vector copy (CopyVectors) for
// a source a vector or more behind where the processor has SSE2.
#if defined(__SSE2__) && !defined(SFX_STUB32_PATHS)
typedef BYTE CopyBlock __attribute__((vector_size(16)));
#else
typedef BitWord CopyBlock;
#endif
enum {
  BLOCK_BYTES = sizeof(CopyBlock),
  COPY_BLOCKS = BLOCK_BYTES > WORD_BYTES ? 2 : 1,
  COPY_STEP = COPY_BLOCKS * BLOCK_BYTES,
// How far past its end a copy may write (less one byte).
#ifdef INFLATE_CHOOSES_COPIES
  COPY_SPARE = 32,  // CopyVectors' step
#else
  COPY_SPARE = COPY_STEP,
#endif
};

#ifdef INFLATE_CHOOSES_COPIES
int8_t inflateVectorCopies = -1;

// Asked of the processor itself: the stub has no run-time library to ask.
static bool ProcessorHasSse2() {
  unsigned a, b, c, d;
  return __get_cpuid(1, &a, &b, &c, &d) && (d & bit_SSE2);
}

// CopyWithin's block copy with two 16-byte SSE2 vectors a step, from a
// source at least 16 bytes behind dst or at or ahead of it, up to end: its
// instructions written out, since the rest of these paths is compiled for
// processors without SSE2 (so the compiler keeps nothing in the vector
// registers there, and cannot be told of them; where it can, they are
// named as overwritten). Each vector is written before the next is read, as
// in CopyWithin.
static inline void CopyVectors(BYTE* dst, const BYTE* src, BYTE* end) {
  __asm__ volatile(
      "movdqu (%2), %%xmm0\n\t"  // the 32 bytes after the copy
      "movdqu 16(%2), %%xmm1\n"
      "1:\n\t"
      "movdqu (%1), %%xmm2\n\t"
      "movdqu %%xmm2, (%0)\n\t"
      "movdqu 16(%1), %%xmm2\n\t"
      "movdqu %%xmm2, 16(%0)\n\t"
      "add $32, %0\n\t"
      "add $32, %1\n\t"
      "cmp %2, %0\n\t"
      "jb 1b\n\t"
      "movdqu %%xmm0, (%2)\n\t"
      "movdqu %%xmm1, 16(%2)"
      : "+r"(dst), "+r"(src)
      : "r"(end)
      : "memory", "cc"
#ifdef __SSE__
        ,
        "xmm0", "xmm1", "xmm2"
#endif
  );
}
#endif
template <class T>
static inline void Move(BYTE* dst, const BYTE* src) {
  T b;
  memcpy(&b, src, sizeof b);
  memcpy(dst, &b, sizeof b);
}
static inline void CopyWithin(BYTE* dst, const BYTE* src, unsigned dist, unsigned n, bool vectors) {
  BYTE* const end = dst + n;
#ifdef INFLATE_CHOOSES_COPIES
  if (vectors && dist - 1 >= 15u) {
    CopyVectors(dst, src, end);
    return;
  }
#else
  (void)vectors;
#endif
  // The bytes after the copy, kept in registers (not an array, which the
  // compiler would keep in memory).
  CopyBlock ahead0, ahead1;
  memcpy(&ahead0, end, sizeof ahead0);
  if (COPY_BLOCKS > 1) memcpy(&ahead1, end + BLOCK_BYTES, sizeof ahead1);
  if (dist - 1 >= (unsigned)BLOCK_BYTES - 1) {  // a block or more behind, or at or ahead
    do {
      for (int i = 0; i < COPY_BLOCKS; i++) Move<CopyBlock>(dst + i * BLOCK_BYTES, src + i * BLOCK_BYTES);
      dst += COPY_STEP;
      src += COPY_STEP;
    } while (dst < end);
  } else {
    if (dist < (unsigned)WORD_BYTES) {
      for (int i = 0; i < WORD_BYTES; i++) dst[i] = src[i];
      unsigned period = dist;
      while (period < (unsigned)WORD_BYTES) period += dist;
      dst += WORD_BYTES;
      src = dst - period;
    }
    for (; dst < end; dst += WORD_BYTES, src += WORD_BYTES) Move<BitWord>(dst, src);
  }
  memcpy(end, &ahead0, sizeof ahead0);
  if (COPY_BLOCKS > 1) memcpy(end + BLOCK_BYTES, &ahead1, sizeof ahead1);
}

// Copies a match of len bytes from dist (1..32768) bytes back, in pieces that
// end where the source or the destination reaches the end of the window;
// hands the window on whenever it fills. Returns the new window position.
static unsigned CopyMatch(BYTE* window, unsigned pos, unsigned dist, unsigned len) {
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

// Why InflateFast stopped (besides INFLATE_OK and INFLATE_BAD_DATA).
enum {
  FAST_INPUT_LOW = -1,    // fewer than inflateFastMargin bytes left, at a symbol start
  FAST_WINDOW_FULL = -2,  // FAST_LITERALS bytes or fewer of room left in the window
  FAST_MATCH = -3,        // a match to copy with CopyMatch (it or its source ends past COPY_LIMIT)
};

// Literals one pass of the fast loop may write. With 64-bit words three
// root literals and the lookup after them take at most 4 * 9 bits of the 48
// that a pass starts with.
enum { FAST_LITERALS = WORD_BITS == 64 ? 3 : 1 };
static_assert(4 * DynamicLiteralBits <= 48 && 4 * FIXED_LITERAL_BITS <= 48, "literal run");

static inline unsigned LowBits(BitWord bits, unsigned n) { return (unsigned)bits & ((1u << n) - 1); }

// A match that the fast loop copies ends at or before COPY_LIMIT in the
// window: short of the window's end, with COPY_SPARE bytes after it.
enum { COPY_LIMIT = WINDOW_ALLOC - COPY_SPARE < WINDOW_SIZE - 1 ? WINDOW_ALLOC - COPY_SPARE : WINDOW_SIZE - 1 };
static_assert(COPY_LIMIT + COPY_SPARE <= WINDOW_ALLOC && (int)COPY_LIMIT < (int)WINDOW_SIZE,
              "room for a copy's overrun");

// Stands in for the distance table of a block without distance codes
// (looked up with width 0): every length symbol there is bad data.
static const HuftEntry noDistanceCode = {HUFT_INVALID, 0, 0, 0};

// Decodes symbols while the chunk holds inflateFastMargin bytes at the
// start of each; *len and *dist receive the match of FAST_MATCH.
static NOINLINE int InflateFast(const HuftEntry* tl, const HuftEntry* td, unsigned bl, unsigned bd, unsigned* len,
                                unsigned* dist) {
  // bits holds count valid bits; above them may lie the next bits of the
  // chunk (a refill loads a whole word but counts only the whole bytes that
  // fit), which the next refill ORs in again unchanged. The bytes between
  // state.inputPos and in were taken here, the most recent on top of bits.
  BitWord bits = state.bitBuf;
  unsigned count = state.bitCount;
  const BYTE* in = state.inputPos;
  const BYTE* const last = in + (state.inputLeft - inflateFastMargin);  // last symbol start
  BYTE* const window = state.SlideWindow;
  BYTE* out = window + state.windowPos;
  const unsigned lmask = MaskBits[bl];
  const unsigned dmask = td ? MaskBits[bd] : 0;
  int result = FAST_INPUT_LOW;
#ifdef INFLATE_CHOOSES_COPIES
  const bool vectors = inflateVectorCopies > 0;
#else
  const bool vectors = false;
#endif
  if (!td) td = &noDistanceCode;  // a length symbol then meets an invalid entry

  // Bits a symbol may take: a literal/length code with its extra bits, then
  // (with 64-bit words) a distance code with its extra bits as well.
  enum { SYMBOL_BITS = WORD_BITS == 64 ? 48 : 20 };
  // After FAST_REFILL at least WORD_BITS - 8 >= SYMBOL_BITS bits are pending;
  // the bits already pending stay as they are, and so does an entry looked up
  // from them. It takes no branch: with enough bits pending it simply counts
  // fewer bytes (none) as taken.
  static_assert(WORD_BITS - 8 >= SYMBOL_BITS, "a refill covers a symbol");
#define FAST_REFILL()                   \
  do {                                  \
    bits |= LoadWord(in) << count;      \
    in += (WORD_BITS - 1 - count) >> 3; \
    count |= WORD_BITS - 8;             \
  } while (0)
#define FAST_DROP(n) \
  do {               \
    bits >>= (n);    \
    count -= (n);    \
  } while (0)
// e: a root entry of a code; on through the sub-tables to the code's own.
#define FAST_RESOLVE(e, op)                             \
  while (op > HUFT_LITERAL) {                           \
    if (op == HUFT_INVALID) goto bad;                   \
    FAST_DROP(e->bits);                                 \
    e = &HuftNext(e)[LowBits(bits, op - HUFT_LITERAL)]; \
    op = e->op;                                         \
  }

// Looks up the root entry of the next code ahead of time, so that the load
// overlaps with the work that finishes the current symbol. With 64-bit words
// the lookup comes before the refill, which it then does not wait for: a
// refill leaves every bit of the word a stream bit (those above count too),
// a pass takes at most SYMBOL_BITS of them, and the rest, 16 or more, cover a
// root lookup.
#define FAST_NEXT()          \
  do {                       \
    if (WORD_BITS == 64) {   \
      e = &tl[bits & lmask]; \
      FAST_REFILL();         \
    } else {                 \
      FAST_REFILL();         \
      e = &tl[bits & lmask]; \
    }                        \
  } while (0)

  // At the top of the loop at least SYMBOL_BITS bits are pending and e is
  // the root entry of the next code. A pass that writes literals starts only
  // with more than FAST_LITERALS bytes of room left in the window, so they
  // need no test of their own and never fill it; a copied match ends at
  // COPY_LIMIT at the latest, short of that, so matches need no such test.
  // The last few bytes of a window are decoded by the careful loop.
  BYTE* const outLimit = window + WINDOW_SIZE - FAST_LITERALS;
  const HuftEntry* e;
  FAST_REFILL();
  e = &tl[bits & lmask];
  while (in <= last) {
    unsigned op = e->op;
    if (op == HUFT_LITERAL) {
      if (out >= outLimit) {
        result = FAST_WINDOW_FULL;
        break;
      }
      FAST_DROP(e->bits);
      *out++ = (BYTE)e->value;
      if (WORD_BITS == 64) {
        // A literal found at the root takes at most bl bits, so the bits of
        // one refill cover two more and the lookup after them (FAST_LITERALS).
        e = &tl[bits & lmask];
        if (e->op == HUFT_LITERAL) {
          FAST_DROP(e->bits);
          *out++ = (BYTE)e->value;
          e = &tl[bits & lmask];
          if (e->op == HUFT_LITERAL) {
            FAST_DROP(e->bits);
            *out++ = (BYTE)e->value;
            e = &tl[bits & lmask];
          }
        }
        FAST_REFILL();
      } else {
        FAST_NEXT();
      }
      continue;
    }
    if (op > HUFT_LITERAL) {  // a link, or invalid
      if (out >= outLimit) {
        result = FAST_WINDOW_FULL;
        break;
      }
      FAST_RESOLVE(e, op);
    }
    FAST_DROP(e->bits);
    if (op == HUFT_LITERAL) {  // a literal from a sub-table
      *out++ = (BYTE)e->value;
      FAST_NEXT();
      continue;
    }
    if (op == HUFT_END_OF_BLOCK) {
      result = INFLATE_OK;
      break;
    }
    unsigned n = e->value + LowBits(bits, op);
    FAST_DROP(op);
    if (WORD_BITS < 64 && count < 15) FAST_REFILL();
    e = &td[bits & dmask];
    op = e->op;
    FAST_RESOLVE(e, op);
    // The distance code and its extra bits go in one shift.
    unsigned cb = e->bits;
    if (WORD_BITS < 64 && count < cb + op) FAST_REFILL();
    unsigned d = e->value + LowBits(bits >> cb, op);
    FAST_DROP(cb + op);
    unsigned pos = (unsigned)(out - window);
    unsigned from = (pos - d) & WINDOW_MASK;
    if (pos + n > COPY_LIMIT || from + n > COPY_LIMIT) {  // (nearly) fills the window, or wraps
      *len = n;
      *dist = d;
      result = FAST_MATCH;
      break;
    }
    FAST_NEXT();
    CopyWithin(out, window + from, pos - from, n, vectors);
    out += n;
  }
  goto done;
bad:
  result = INFLATE_BAD_DATA;
done:
#undef FAST_REFILL
#undef FAST_DROP
#undef FAST_RESOLVE
#undef FAST_NEXT

  // Give back the whole bytes taken here and not used.
  unsigned taken = (unsigned)(in - state.inputPos);
  unsigned back = count >> 3;
  if (back > taken) back = taken;
  in -= back;
  count -= 8 * back;
  state.bitBuf = (uint32_t)(bits & (((BitWord)1 << count) - 1));  // count <= 23 here
  state.bitCount = (uint16_t)count;
  state.inputLeft -= (int32_t)(in - state.inputPos);
  state.inputPos = in;
  state.windowPos = (uint16_t)(out - window);
  return result;
}

// ---- The decoder ----------------------------------------------------------------

int InflateCodes(const HuftEntry* tl, const HuftEntry* td, unsigned bl, unsigned bd) {
#ifdef INFLATE_CHOOSES_COPIES
  if (inflateVectorCopies < 0) inflateVectorCopies = ProcessorHasSse2();
#endif
  for (;;) {
    if (state.inputLeft >= inflateFastMargin) {
      unsigned len, dist;
      int r = InflateFast(tl, td, bl, bd, &len, &dist);
      if (r == FAST_MATCH) {
        state.windowPos = (uint16_t)CopyMatch(state.SlideWindow, state.windowPos, dist, len);
        continue;
      }
      if (r != FAST_INPUT_LOW && r != FAST_WINDOW_FULL) return r;
      // Near the end of the chunk or of the window: one symbol below.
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

// The Inflater: a raw deflate (RFC 1951) decoder over the archive input
// stream and the 32 KiB SlideWindow.
//
// Input comes one byte at a time from NextArchiveByte (or, on the fast path,
// straight from the current input chunk); output collects in SlideWindow,
// which is both the history that back-references copy from and the buffer
// that FlushWindow hands on in 2048-byte blocks. Decoding is
// by table lookup: BuildHuftTable makes multi-level tables from a list of
// code lengths once per block, DecodeEntry walks them.
//
// Results of the block decoders and of Inflate: 0 success; 1 bad data
// (invalid code, stored length check, header counts, repeat past the end of
// the lengths, an incomplete code that is refused, a table that does not
// exist, or bits consumed past the end of the data); 2 block type 3 or an
// over-subscribed code. Running out of memory for a table does not return.
#pragma once

#include <stdint.h>

// ---- Lookup tables ------------------------------------------------------------

// One slot of a lookup table. op says what the slot is:
//   0..13   a length or distance symbol: value is its base, op extra bits follow
//   15      end of block
//   16      a symbol that stands for itself (a literal, or a code-length symbol)
//   17..32  a link: the code goes on in the table next, indexed by op - 16 bits
//   99      invalid: no symbol has this bit pattern
// bits is how many stream bits the slot accounts for at its own level (for a
// link: the index width of the table that holds it). value and next are two
// fields, so that op, bits and value lie together in the slot's first four
// bytes.
//
// A slot is eight bytes on every build, so that a lookup indexes its table
// with a scaled index and a table takes half the cache. With 32-bit pointers
// next is simply the linked table's address. With 64-bit ones a link's
// address takes the slot's last six bytes, value and next together: value
// holds its low 16 bits and next the 32 above them. User-space addresses
// fit 48 bits on the systems we build for; BuildHuftTable treats a table at
// an address that does not as memory it could not get. Read and write links
// with HuftNext and SetHuftNext.
struct HuftEntry {
  uint8_t op;
  uint8_t bits;
  uint16_t value;
#if UINTPTR_MAX > 0xFFFFFFFFu
  uint32_t next;
#else
  HuftEntry* next;
#endif
};
static_assert(sizeof(HuftEntry) == 8, "a table slot is eight bytes");

static inline HuftEntry* HuftNext(const HuftEntry* e) {
#if UINTPTR_MAX > 0xFFFFFFFFu
  return (HuftEntry*)((uintptr_t)e->next << 16 | e->value);
#else
  return e->next;
#endif
}
// Makes e a link to the table t (or to none); false when t's address does
// not fit, and e then links to none.
static inline bool SetHuftNext(HuftEntry* e, HuftEntry* t) {
#if UINTPTR_MAX > 0xFFFFFFFFu
  uintptr_t address = (uintptr_t)t;
  bool fits = address >> 48 == 0;
  if (!fits) address = 0;
  e->value = (uint16_t)address;
  e->next = (uint32_t)(address >> 16);
  return fits;
#else
  e->next = t;
  return true;
#endif
}

enum {
  HUFT_END_OF_BLOCK = 15,
  HUFT_LITERAL = 16,
  HUFT_INVALID = 99,
  HUFT_MAX_LENGTH = 16,  // longest code length the builder takes
  HUFT_MAX_SYMBOLS = 288,
};

// Builds the tables for n code lengths (0 = symbol unused). Symbols below s
// decode to themselves (op 16, or 15 from 256 on); a symbol v >= s decodes to
// bases[v - s] with extras[v - s] extra bits (bases and extras may be null
// when s >= n). *width is the requested root width on entry and the width to
// use on return. Result: 0 complete, empty (no table, width 0) or a single
// one-bit code; 1 incomplete (tables built: the caller frees them); 2
// over-subscribed (nothing allocated). Out of memory is fatal.
int BuildHuftTable(const uint16_t* lengths, unsigned n, unsigned s, const uint16_t* bases, const uint16_t* extras,
                   HuftEntry** root, int* width);
// Releases every block of the chain that starts at root; null does nothing.
void FreeHuftTable(HuftEntry* root);
// Releases the tables of the block in progress (state.blockTables). A block
// does so before it returns; an abort from inside a block (a read or write
// error, the user's abort, out of memory) leaves them to the next Inflate or
// to whoever catches the abort.
void ReleaseInflateTables();

// ---- Bit input over state.bitBuf / state.bitCount ---------------------------

// MaskBits[n] = 2^n - 1 for n = 0..16.
extern const uint16_t MaskBits[17];
// Afterwards at least n (<= 16) bits are pending; fetches exactly the whole
// bytes needed. Bytes fetched after the end of the data are zeros and are
// counted in state.phantomBytes.
void NeedBits(unsigned n);
// Discards the next n (<= bitCount) stream bits.
void DropBits(unsigned n);
// Reads an m-bit field, least significant bit first.
unsigned ReadBits(unsigned m);
// True once bits that lie past the end of the data have been consumed.
bool ReadPastEnd();
// The entry of the next code in table (root width w), its bits consumed; null
// when the code is invalid.
const HuftEntry* DecodeEntry(const HuftEntry* table, unsigned w);

// ---- Blocks and driver --------------------------------------------------------

enum {
  INFLATE_OK = 0,
  INFLATE_BAD_DATA = 1,
  INFLATE_BAD_CODE = 2,  // block type 3, over-subscribed code
  FIXED_LITERAL_BITS = 7,
  FIXED_DISTANCE_BITS = 5,
  DynamicLiteralBits = 9,
  DynamicDistanceBits = 6,
  CODE_LENGTH_BITS = 7,
};

extern const uint16_t CodeLengthOrder[19];
extern const uint16_t LengthBase[31];
extern const uint16_t LengthExtra[31];
extern const uint16_t DistanceBase[30];
extern const uint16_t DistanceExtra[30];

// Decodes one raw deflate stream from the input stream into the OutputStage.
// Precondition: input positioned, stagePos set. Bytes left in the stage
// afterwards (fewer than 2048) are the caller's.
int Inflate();
int InflateBlock(int* last);
int InflateStored();
int InflateFixed();
int InflateDynamic();
// Decodes literal/length and distance codes up to the end of the block. td
// may be null (no distance code): a length symbol then gives 1.
int InflateCodes(const HuftEntry* tl, const HuftEntry* td, unsigned bl, unsigned bd);
// Hands the first count bytes of SlideWindow to the OutputStage, flushing
// each time the stage fills. At the end of the run (last) a partial block
// after whole blocks goes out in their write.
void FlushWindow(unsigned count, bool last = false);

// Input bytes the fast paths want in the current chunk before they take
// bytes straight from it (see inflate_codes.cpp); below that, bytes come one
// at a time through NextArchiveByte.
enum { FAST_MARGIN = 16 };
#ifdef _WIN32
static const int32_t inflateFastMargin = FAST_MARGIN;
#else
// The native build lets tests raise the margin out of reach, which turns the
// fast paths off, to compare them with byte-by-byte decoding.
extern int32_t inflateFastMargin;
#endif

// How the fast loop copies matches: in 16-byte vectors where the processor
// has SSE2 (every 64-bit x86 does), otherwise in words. The 32-bit paths ask
// the processor at the first block of codes, since the 32-bit stub also runs
// on old processors without SSE2.
#if (defined(__i386__) || defined(__x86_64__)) && defined(__GNUC__) && (!defined(__SSE2__) || defined(SFX_STUB32_PATHS))
#define INFLATE_CHOOSES_COPIES 1
// 1 vectors, 0 words, -1 not asked yet; tests set it to try either copy.
extern int8_t inflateVectorCopies;
#endif

// Shared by the decoders: windowPos += n (the bytes already stored at the
// old windowPos); a full window is handed on and windowPos returns to 0.
void AdvanceWindow(unsigned n);

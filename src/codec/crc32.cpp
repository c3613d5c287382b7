// CRC-32: table construction and the update, eight bytes at a step, in four
// lanes side by side over large blocks.
//
// The byte-at-a-time update is a chain of dependent table look-ups, one per
// byte. Slicing by eight breaks the chain: with Crc32Slices[k][n] the CRC of
// byte n followed by k + 1 zero bytes, eight bytes are folded in with eight
// independent look-ups, and the register is touched once per step. One step
// still waits for the one before it, so a large block is cut into four
// lanes that run as four independent chains, each from its own register,
// and are joined at the end (see FoldLanes).
#include "codec/crc32.h"

#include "format/byte_order.h"

#include "state/extract_state.h"

#ifdef CRC32_HAS_CLMUL
#include <cpuid.h>
#include <immintrin.h>
#endif

// Crc32Slices[k][n] = CRC (without pre- and post-inversion) of the byte n
// followed by k + 1 zero bytes; state.Crc32Table is slice "-1". Filled by
// BuildCrc32Table from state.Crc32Table and constant afterwards.
static uint32_t Crc32Slices[7][256];

// A block of CRC_LANES lanes of CRC_LANE bytes each; an output stage chunk
// (2048 bytes) is one block.
enum { CRC_LANES = 4, CRC_LANE = 512 };

// x^(8 * CRC_LANE) modulo the polynomial, in the register's (reflected) bit
// order: multiplying a register by it runs the register over CRC_LANE zero
// bytes. Worked out by the compiler: the polynomial 1 (bit 31) run over
// CRC_LANE zero bytes, a bit at a time.
static constexpr uint32_t LaneShift() {
  uint32_t reg = 1u << 31;
  for (int bit = 0; bit < 8 * CRC_LANE; bit++) reg = (reg >> 1) ^ (0xEDB88320u & (0u - (reg & 1)));
  return reg;
}
static constexpr uint32_t Crc32LaneShift = LaneShift();

void BuildCrc32Table() {
#ifdef CRC32_HAS_CLMUL
  unsigned a, b, c, d;  // asked of the processor itself: the stub has no run-time library to ask
  crc32Clmul = __get_cpuid(1, &a, &b, &c, &d) && (c & bit_PCLMUL) && (c & bit_SSE4_1);
#endif
  for (uint32_t n = 0; n < 256; n++) {
    uint32_t reg = 0;
    uint32_t byte = n;
    for (int k = 0; k < 8; k++) {
      reg = ((reg ^ byte) & 1) ? (reg >> 1) ^ 0xEDB88320u : reg >> 1;
      byte >>= 1;
    }
    state.Crc32Table[n] = reg;
  }
  const uint32_t* table = state.Crc32Table;
  for (uint32_t n = 0; n < 256; n++) {
    uint32_t reg = table[n];
    for (int k = 0; k < 7; k++) {
      reg = (reg >> 8) ^ table[reg & 0xFF];
      Crc32Slices[k][n] = reg;
    }
  }
}

// Folds the eight bytes at data into reg.
static inline uint32_t Fold8(uint32_t reg, const uint8_t* data) {
  uint32_t low = reg ^ ReadLe32(data), high = ReadLe32(data + 4);
  return Crc32Slices[6][low & 0xFF] ^ Crc32Slices[5][(low >> 8) & 0xFF] ^ Crc32Slices[4][(low >> 16) & 0xFF] ^
         Crc32Slices[3][low >> 24] ^ Crc32Slices[2][high & 0xFF] ^ Crc32Slices[1][(high >> 8) & 0xFF] ^
         Crc32Slices[0][(high >> 16) & 0xFF] ^ state.Crc32Table[high >> 24];
}

// The product of two registers as polynomials modulo the CRC polynomial
// (bit 31 is the constant term).
static uint32_t MultiplyModPoly(uint32_t a, uint32_t b) {
  uint32_t product = 0;
  for (uint32_t bit = 1u << 31; bit != 0; bit >>= 1) {
    if (a & bit) product ^= b;
    b = (b >> 1) ^ (0xEDB88320u & (0u - (b & 1)));
  }
  return product;
}

// Runs reg over lanes lanes of span bytes each (span a multiple of 8) as
// independent chains. The CRC is linear: the register after A then B equals
// (the register after A) times x^(8 * |B|), XOR the register after B run
// from zero. So the first lane starts from reg, the others from zero, and
// the lanes are joined in order by that rule (span is CRC_LANE where there
// is more than one lane).
static inline uint32_t FoldLanes(uint32_t reg, const uint8_t* data, uint32_t lanes, uint32_t span) {
  uint32_t lane[CRC_LANES] = {reg};
  for (uint32_t at = 0; at < span; at += 8)
    for (uint32_t i = 0; i < lanes; i++) lane[i] = Fold8(lane[i], data + i * span + at);
  reg = lane[0];
  for (uint32_t i = 1; i < lanes; i++) reg = MultiplyModPoly(reg, Crc32LaneShift) ^ lane[i];
  return reg;
}

#ifdef CRC32_HAS_CLMUL
bool crc32Clmul;

// Folding with carry-less multiplication (the reflected form of the
// well-known method): four 128-bit accumulators take 64 bytes a step, each
// multiplied by x^512 mod P (split into two 33-bit constants) and XORed
// with the next 16 bytes of its lane; then the four fold into one (x^128),
// the 128 bits into 64 (x^96, x^64), and a Barrett reduction by P and its
// quotient mu = x^64 / P gives the 32-bit register. length: a multiple of
// 16, at least 64.
enum : uint64_t {
  FOLD_512_HIGH = 0x154442bd4,  // x^(512 + 32) mod P, and x^(512 - 32) below
  FOLD_512_LOW = 0x1c6e41596,
  FOLD_128_HIGH = 0x1751997d0,  // the same for 128
  FOLD_128_LOW = 0x0ccaa009e,
  FOLD_64 = 0x163cd6124,        // x^64 mod P
  POLY = 0x1db710641,           // P, reflected, with its x^32 term
  POLY_QUOTIENT = 0x1f7011641,  // mu, reflected
};

__attribute__((target("pclmul,sse4.1"))) static uint32_t ClmulCrc32(uint32_t reg, const uint8_t* data,
                                                                    uint32_t length) {
  const __m128i* p = (const __m128i*)data;
  __m128i x1 = _mm_loadu_si128(p), x2 = _mm_loadu_si128(p + 1), x3 = _mm_loadu_si128(p + 2),
          x4 = _mm_loadu_si128(p + 3);
  x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128((int)reg));
  __m128i k = _mm_set_epi64x((long long)FOLD_512_LOW, (long long)FOLD_512_HIGH);
  p += 4;
  length -= 64;
  for (; length >= 64; length -= 64, p += 4) {
    __m128i h1 = _mm_clmulepi64_si128(x1, k, 0x11), h2 = _mm_clmulepi64_si128(x2, k, 0x11),
            h3 = _mm_clmulepi64_si128(x3, k, 0x11), h4 = _mm_clmulepi64_si128(x4, k, 0x11);
    x1 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x1, k, 0x00), h1), _mm_loadu_si128(p));
    x2 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x2, k, 0x00), h2), _mm_loadu_si128(p + 1));
    x3 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x3, k, 0x00), h3), _mm_loadu_si128(p + 2));
    x4 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x4, k, 0x00), h4), _mm_loadu_si128(p + 3));
  }
  // Four lanes into one, then the 16-byte steps left.
  k = _mm_set_epi64x((long long)FOLD_128_LOW, (long long)FOLD_128_HIGH);
  const __m128i rest[3] = {x2, x3, x4};
  for (const __m128i& next : rest)
    x1 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x1, k, 0x00), _mm_clmulepi64_si128(x1, k, 0x11)), next);
  for (; length >= 16; length -= 16, p++)
    x1 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x1, k, 0x00), _mm_clmulepi64_si128(x1, k, 0x11)),
                       _mm_loadu_si128(p));
  // 128 bits to 64.
  const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(x1, k, 0x10), _mm_srli_si128(x1, 8));
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), _mm_set_epi64x(0, (long long)FOLD_64), 0x00),
                     _mm_srli_si128(x1, 4));
  // Barrett reduction to 32 bits.
  k = _mm_set_epi64x((long long)POLY_QUOTIENT, (long long)POLY);
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), k, 0x00);
  return (uint32_t)_mm_extract_epi32(_mm_xor_si128(x1, t), 1);
}
#endif

void UpdateCrc32(const uint8_t* data, uint32_t length) {
  // The register lives in a local while the loops run, so that the compiler
  // need not store it back to the state record after every step.
  uint32_t reg = state.crc;
#ifdef CRC32_HAS_CLMUL
  if (crc32Clmul && length >= 64) {
    uint32_t run = length & ~15u;
    reg = ClmulCrc32(reg, data, run);
    data += run;
    length -= run;
  }
#endif
  for (; length >= CRC_LANES * CRC_LANE; data += CRC_LANES * CRC_LANE, length -= CRC_LANES * CRC_LANE)
    reg = FoldLanes(reg, data, CRC_LANES, CRC_LANE);
  uint32_t words = length & ~7u;
  reg = FoldLanes(reg, data, 1, words);
  data += words;
  const uint32_t* table = state.Crc32Table;
  for (const uint8_t* end = data + (length & 7); data != end; data++) reg = (reg >> 8) ^ table[(reg ^ *data) & 0xFF];
  state.crc = reg;
}

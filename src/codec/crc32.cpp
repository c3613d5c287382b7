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

#include "codec/byte_order.h"

#include "state/extract_state.h"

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

void UpdateCrc32(const uint8_t* data, uint32_t length) {
  // The register lives in a local while the loops run, so that the compiler
  // need not store it back to the state record after every step.
  uint32_t reg = state.crc;
  for (; length >= CRC_LANES * CRC_LANE; data += CRC_LANES * CRC_LANE, length -= CRC_LANES * CRC_LANE)
    reg = FoldLanes(reg, data, CRC_LANES, CRC_LANE);
  uint32_t words = length & ~7u;
  reg = FoldLanes(reg, data, 1, words);
  data += words;
  const uint32_t* table = state.Crc32Table;
  for (const uint8_t* end = data + (length & 7); data != end; data++) reg = (reg >> 8) ^ table[(reg ^ *data) & 0xFF];
  state.crc = reg;
}

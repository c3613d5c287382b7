// CRC-32: table construction and the update, eight bytes at a step.
//
// The byte-at-a-time update is a chain of dependent table look-ups, one per
// byte. Slicing by eight breaks the chain: with Crc32Slices[k][n] the CRC of
// byte n followed by k + 1 zero bytes, eight bytes are folded in with eight
// independent look-ups, and the register is touched once per step.
#include "codec/crc32.h"

#include "codec/byte_order.h"

#include "state/extract_state.h"

// Crc32Slices[k][n] = CRC (without pre- and post-inversion) of the byte n
// followed by k + 1 zero bytes; state.Crc32Table is slice "-1". Filled by
// BuildCrc32Table from state.Crc32Table and constant afterwards.
static uint32_t Crc32Slices[7][256];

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

void UpdateCrc32(const uint8_t* data, uint32_t length) {
  // The register lives in a local while the loop runs, so that the compiler
  // need not store it back to the state record after every step.
  uint32_t reg = state.crc;
  const uint32_t* table = state.Crc32Table;
  for (; length >= 8; data += 8, length -= 8) {
    uint32_t low = reg ^ ReadLe32(data), high = ReadLe32(data + 4);
    reg = Crc32Slices[6][low & 0xFF] ^ Crc32Slices[5][(low >> 8) & 0xFF] ^ Crc32Slices[4][(low >> 16) & 0xFF] ^
          Crc32Slices[3][low >> 24] ^ Crc32Slices[2][high & 0xFF] ^ Crc32Slices[1][(high >> 8) & 0xFF] ^
          Crc32Slices[0][(high >> 16) & 0xFF] ^ table[high >> 24];
  }
  for (const uint8_t* end = data + length; data != end; data++) reg = (reg >> 8) ^ table[(reg ^ *data) & 0xFF];
  state.crc = reg;
}

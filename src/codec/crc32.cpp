// CRC-32: table construction and the byte-at-a-time update.
#include "codec/crc32.h"

#include "state/extract_state.h"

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
}

void UpdateCrc32(const uint8_t* data, uint32_t length) {
  // The register lives in a local while the loop runs, so that the compiler
  // need not store it back to the state record after every byte.
  uint32_t reg = state.crc;
  const uint32_t* table = state.Crc32Table;
  for (const uint8_t* end = data + length; data != end; data++)
    reg = (reg >> 8) ^ table[(reg ^ *data) & 0xFF];
  state.crc = reg;
}

// Traditional ZIP encryption: a stream cipher over three 32-bit keys, set up
// from the password and advanced by every plain byte, and the check of the
// 12-byte header in front of an encrypted entry's data.
//
// The keys (state.zipKeys) are set up afresh for every encrypted entry by
// TestEncryptionHeader (which the extraction's password check calls), run
// through its 12 header bytes, and then through the entry's data as the
// input stream decrypts each chunk in place. Both byte steps
// use the CRC-32 table (state.Crc32Table), so it must be built first.
#include "codec/zip_crypto.h"

#include "state/extract_state.h"

enum {
  // Offsets in state.localHeader (the local header after its signature).
  HEADER_TIME_HIGH = 7,  // high byte of the DOS time
  HEADER_CRC_HIGH = 13,  // high byte of the CRC-32
};

// One key step over plain byte b, on local copies of the keys.
static inline void StepKeys(const uint32_t* table, uint32_t& k0, uint32_t& k1, uint32_t& k2, uint8_t b) {
  k0 = (k0 >> 8) ^ table[(k0 ^ b) & 0xFF];
  k1 = (k1 + (k0 & 0xFF)) * 134775813u + 1;
  k2 = (k2 >> 8) ^ table[(k2 ^ (k1 >> 24)) & 0xFF];
}

// The keystream byte of key k2.
static inline uint8_t StreamByte(uint32_t k2) {
  uint32_t t = (k2 | 2) & 0xFFFF;
  return (uint8_t)((t * (t ^ 1)) >> 8);
}

void InitKeys(const char* password) {
  state.zipKeys.k0 = 0x12345678u;
  state.zipKeys.k1 = 0x23456789u;
  state.zipKeys.k2 = 0x34567890u;
  while (*password) UpdateKeys((uint8_t)*password++);
}

void UpdateKeys(uint8_t plain) {
  StepKeys(state.Crc32Table, state.zipKeys.k0, state.zipKeys.k1, state.zipKeys.k2, plain);
}

uint8_t DecryptByte() { return StreamByte(state.zipKeys.k2); }

void DecryptBuffer(uint8_t* data, uint32_t count) {
  // The keys live in locals while the loop runs.
  uint32_t k0 = state.zipKeys.k0, k1 = state.zipKeys.k1, k2 = state.zipKeys.k2;
  const uint32_t* table = state.Crc32Table;
  for (uint8_t* end = data + count; data != end; data++) {
    uint8_t plain = (uint8_t)(*data ^ StreamByte(k2));
    *data = plain;
    StepKeys(table, k0, k1, k2, plain);
  }
  state.zipKeys.k0 = k0;
  state.zipKeys.k1 = k1;
  state.zipKeys.k2 = k2;
}

int TestEncryptionHeader(const uint8_t* header, const char* password) {
  uint8_t plain[ENCRYPTION_HEADER_SIZE];
  for (int i = 0; i < ENCRYPTION_HEADER_SIZE; i++) plain[i] = header[i];
  InitKeys(password);
  DecryptBuffer(plain, ENCRYPTION_HEADER_SIZE);
  // With a data descriptor the CRC may not be known when the header is
  // written, so the check byte is taken from the DOS time instead.
  uint8_t expected = state.localHeader[state.entryHasDescriptor ? HEADER_TIME_HIGH : HEADER_CRC_HIGH];
  return plain[ENCRYPTION_HEADER_SIZE - 1] == expected ? 0 : -1;
}

// AES (FIPS-197) in the encrypting direction only: counter mode, which is
// all that the AES entries of ZIP archives use, never runs the inverse
// cipher. Keys of 128, 192 and 256 bits.
#pragma once

#include <stdint.h>

enum {
  AES_BLOCK_SIZE = 16,
  AES_MAX_ROUND_KEYS = 60,  // 4 words for each of the 15 round keys of a 256-bit key
};

struct AesKey {
  uint32_t roundKeys[AES_MAX_ROUND_KEYS];  // little-endian column words
  uint32_t rounds;                         // 10, 12 or 14
};

// Expands a key of keyLength bytes (16, 24 or 32).
void AesSetKey(AesKey* key, const uint8_t* bytes, uint32_t keyLength);
// Encrypts one 16-byte block from in to out (they may be the same).
void AesEncryptBlock(const AesKey* key, const uint8_t* in, uint8_t* out);

// AES (FIPS-197) in the encrypting direction only: counter mode, which is
// all that the AES entries of ZIP archives use, never runs the inverse
// cipher. Keys of 128, 192 and 256 bits.
#pragma once

#include <stdint.h>

#include "state/cipher_state.h"  // AesKey, AES_BLOCK_SIZE

// Expands a key of keyLength bytes (16, 24 or 32).
void AesSetKey(AesKey* key, const uint8_t* bytes, uint32_t keyLength);
// Encrypts one 16-byte block from in to out (they may be the same).
void AesEncryptBlock(const AesKey* key, const uint8_t* in, uint8_t* out);

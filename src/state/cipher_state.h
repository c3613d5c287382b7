// The entry ciphers' keys and running state as the process-wide record
// holds them: the AES key schedule, SHA-1 and HMAC-SHA1 in progress, the
// 0x9901 field of an AES entry and the cipher of the entry being read. Only
// the types live here, so that the record needs nothing from the codecs;
// the routines that work on them are in codec/aes.h, codec/sha1.h and
// codec/zip_aes.h.
#pragma once

#include <stdint.h>

// ---- AES (codec/aes.h) -----------------------------------------------------
enum {
  AES_BLOCK_SIZE = 16,
  AES_MAX_ROUND_KEYS = 60,  // 4 words for each of the 15 round keys of a 256-bit key
};

struct AesKey {
  uint32_t roundKeys[AES_MAX_ROUND_KEYS];  // little-endian column words
  uint32_t rounds;                         // 10, 12 or 14
};

// ---- SHA-1 and HMAC-SHA1 (codec/sha1.h) --------------------------------------
enum {
  SHA1_DIGEST_SIZE = 20,
  SHA1_BLOCK_SIZE = 64,
};

struct Sha1 {
  uint32_t h[5];                   // the chaining value
  uint64_t length;                 // bytes fed so far
  uint8_t block[SHA1_BLOCK_SIZE];  // the partial block: length % 64 bytes of it are in use
};

// HMAC-SHA1: inner is the hash of (key ^ ipad) and the message so far, outer
// the hash of (key ^ opad), waiting for the inner digest.
struct HmacSha1 {
  Sha1 inner, outer;
};

// ---- AES entries (codec/zip_aes.h) -----------------------------------------
// What the 0x9901 field says; version 0 when the entry has no valid one.
struct AesField {
  uint8_t version;   // 1 (AE-1: the CRC-32 is kept) or 2 (AE-2: no CRC-32)
  uint8_t strength;  // 1, 2, 3: keys of 128, 192, 256 bits
  uint16_t method;   // the real compression method of the data
};

// The cipher of the entry being read (state.zipAes).
struct ZipAesCipher {
  AesKey key;
  HmacSha1 mac;                     // keyed, fed with the encrypted data so far
  uint8_t counter[AES_BLOCK_SIZE];  // the next counter block, little-endian
  uint8_t stream[AES_BLOCK_SIZE];   // the key stream of the last counter block
  uint32_t streamUsed;              // bytes of stream already used (16: none left)
};

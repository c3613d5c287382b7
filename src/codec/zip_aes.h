// AES entries of ZIP archives in the AE-1 and AE-2 form: compression method
// 99, whose extra field 0x9901 names the form, the key strength and the real
// method. The entry's data is the salt (8, 12 or 16 bytes), a 2-byte
// password verifier, the encrypted data and a 10-byte authentication code.
// Keys: PBKDF2-HMAC-SHA1 over the password and the salt, 1,000 rounds,
// giving the AES key, the HMAC key and the verifier, in that order. The data
// is AES in counter mode (a 128-bit little-endian counter from 1), and the
// code is HMAC-SHA1 over the encrypted data, cut to 10 bytes. AE-2 entries
// store no CRC-32: the code is their only check.
#pragma once

#include <stdint.h>

#include "codec/aes.h"
#include "codec/sha1.h"

enum {
  METHOD_AES = 99,
  AES_EXTRA_ID = 0x9901,
  AES_EXTRA_SIZE = 7,  // version (u16), "AE", strength (u8), method (u16)
  AES_VERIFIER_SIZE = 2,
  AES_CODE_SIZE = 10,
  AES_ITERATIONS = 1000,
  AES_MAX_KEY_SIZE = 32,
};

// What the 0x9901 field says; version 0 when the entry has no valid one.
struct AesField {
  uint8_t version;   // 1 (AE-1: the CRC-32 is kept) or 2 (AE-2: no CRC-32)
  uint8_t strength;  // 1, 2, 3: keys of 128, 192, 256 bits
  uint16_t method;   // the real compression method of the data
};

// Reads the data of one 0x9901 field (size bytes, without its 4-byte head)
// into *field. Returns 1 when it is one that can be decrypted: 7 bytes,
// version 1 or 2, "AE", strength 1 to 3; otherwise 0 and *field is left.
int ParseAesField(const uint8_t* data, uint32_t size, AesField* field);

// Bytes of salt for a strength: 8, 12, 16.
inline uint32_t AesSaltSize(uint32_t strength) { return 4 + 4 * strength; }
// Bytes of each key for a strength: 16, 24, 32.
inline uint32_t AesKeySize(uint32_t strength) { return 8 + 8 * strength; }

// The cipher of the entry being read (state.zipAes).
struct ZipAesCipher {
  AesKey key;
  HmacSha1 mac;                     // keyed, fed with the encrypted data so far
  uint8_t counter[AES_BLOCK_SIZE];  // the next counter block, little-endian
  uint8_t stream[AES_BLOCK_SIZE];   // the key stream of the last counter block
  uint32_t streamUsed;              // bytes of stream already used (16: none left)
};

// The password check of an AES entry of the given strength: derives the
// keys from the password (length bytes) and the salt (followed by the
// 2-byte verifier at saltAndVerifier). 0 when the verifier matches (the
// cipher is then set up for the data), -1 when it does not. The derived
// bytes are wiped.
int ZipAesBegin(const char* password, uint32_t length, const uint8_t* saltAndVerifier, uint32_t strength);
// Decrypts count bytes in place, in file order, feeding the encrypted bytes
// to the authentication code first.
void ZipAesDecrypt(uint8_t* data, uint32_t count);
// Ends the entry: 0 when the 10 bytes at code are its authentication code,
// -1 when not. The cipher is wiped either way.
int ZipAesCheckCode(const uint8_t* code);
// Wipes the cipher (keys, HMAC state, key stream).
void ZipAesWipe();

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
#include "state/cipher_state.h"  // AesField, ZipAesCipher

enum {
  METHOD_AES = 99,
  AES_EXTRA_ID = 0x9901,
  AES_EXTRA_SIZE = 7,  // version (u16), "AE", strength (u8), method (u16)
  AES_VERIFIER_SIZE = 2,
  AES_CODE_SIZE = 10,
  AES_ITERATIONS = 1000,
  AES_MAX_KEY_SIZE = 32,
};

// Reads the data of one 0x9901 field (size bytes, without its 4-byte head)
// into *field. Returns 1 when it is one that can be decrypted: 7 bytes,
// version 1 or 2, "AE", strength 1 to 3; otherwise 0 and *field is left.
int ParseAesField(const uint8_t* data, uint32_t size, AesField* field);

// Bytes of salt for a strength: 8, 12, 16.
inline uint32_t AesSaltSize(uint32_t strength) { return 4 + 4 * strength; }
// Bytes of each key for a strength: 16, 24, 32.
inline uint32_t AesKeySize(uint32_t strength) { return 8 + 8 * strength; }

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

// SHA-1, HMAC-SHA1 and PBKDF2-HMAC-SHA1, as the AES entries of ZIP archives
// (method 99) use them: the keys come from PBKDF2 over the password, and
// HMAC-SHA1 authenticates the encrypted data.
#pragma once

#include <stdint.h>

#include "state/cipher_state.h"  // Sha1, HmacSha1

// On x86 the compression runs on the processor's SHA instructions where it
// has them. The first Sha1Init chooses; tests choose for themselves.
#if defined(__i386__) || defined(__x86_64__)
#define SHA1_HAS_EXTENSIONS 1
enum Sha1Engine { SHA1_UNCHOSEN, SHA1_PORTABLE, SHA1_EXTENSIONS };
extern Sha1Engine sha1Engine;
#endif

void Sha1Init(Sha1* s);
void Sha1Update(Sha1* s, const uint8_t* data, uint32_t count);
// Pads, writes the 20-byte digest to out; s is then spent.
void Sha1Final(Sha1* s, uint8_t* out);

// A key longer than one block is hashed first, as HMAC requires.
void HmacInit(HmacSha1* m, const uint8_t* key, uint32_t keyLength);
inline void HmacUpdate(HmacSha1* m, const uint8_t* data, uint32_t count) { Sha1Update(&m->inner, data, count); }
// Writes the 20-byte code to out; m is then spent.
void HmacFinal(HmacSha1* m, uint8_t* out);

// PBKDF2 (RFC 8018) with HMAC-SHA1: outLength bytes of key material from
// password and salt after iterations rounds. Intermediate values are wiped.
void Pbkdf2Sha1(const uint8_t* password, uint32_t passwordLength, const uint8_t* salt, uint32_t saltLength,
                uint32_t iterations, uint8_t* out, uint32_t outLength);

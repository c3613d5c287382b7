// Traditional ZIP encryption: the three-key stream cipher and the password
// check of one entry's 12-byte encryption header.
#pragma once

#include <stdint.h>

void InitKeys(const char* password);
void UpdateKeys(uint8_t plain);
// The keystream byte for the next ciphertext byte; the keys do not move.
uint8_t DecryptByte();
// Decrypts count bytes in place, in order, moving the keys with each plain
// byte (one UpdateKeys per byte).
void DecryptBuffer(uint8_t* data, uint32_t count);
// 0 when password fits the 12-byte header (its check byte is taken from
// state.localHeader), -1 when it does not; the keys are left as the 12
// bytes left them.
int TestEncryptionHeader(const uint8_t* header, const char* password);
// The size of the header in front of an encrypted entry's data.
enum { ENCRYPTION_HEADER_SIZE = 12 };

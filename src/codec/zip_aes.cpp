// AE-1 and AE-2 entries (method 99, extra field 0x9901): the password check
// by the verifier, counter-mode decryption and the authentication code.
//
// The cipher lives in state.zipAes from ZipAesBegin to ZipAesCheckCode,
// which wipes it; the password's release wipes it too, for a run that ends
// inside an entry.
#include "codec/zip_aes.h"

#include <string.h>

#include "format/byte_order.h"
#include "services/password.h"
#include "state/extract_state.h"

int ParseAesField(const uint8_t* data, uint32_t size, AesField* field) {
  if (size != AES_EXTRA_SIZE) return 0;
  uint32_t version = ReadLe16(data);
  uint8_t strength = data[4];
  if (version < 1 || version > 2 || data[2] != 'A' || data[3] != 'E' || strength < 1 || strength > 3) return 0;
  field->version = (uint8_t)version;
  field->strength = strength;
  field->method = (uint16_t)ReadLe16(data + 5);
  return 1;
}

int ZipAesBegin(const char* password, uint32_t length, const uint8_t* saltAndVerifier, uint32_t strength) {
  ZipAesCipher* z = &state.zipAes;
  uint32_t keySize = AesKeySize(strength), saltSize = AesSaltSize(strength);
  // The AES key, the HMAC key, the verifier.
  uint8_t derived[2 * AES_MAX_KEY_SIZE + AES_VERIFIER_SIZE];
  Pbkdf2Sha1((const uint8_t*)password, length, saltAndVerifier, saltSize, AES_ITERATIONS, derived,
             2 * keySize + AES_VERIFIER_SIZE);
  const uint8_t* verifier = saltAndVerifier + saltSize;
  int result = -1;
  if (derived[2 * keySize] == verifier[0] && derived[2 * keySize + 1] == verifier[1]) {
    AesSetKey(&z->key, derived, keySize);
    HmacInit(&z->mac, derived + keySize, keySize);
    memset(z->counter, 0, sizeof z->counter);
    z->counter[0] = 1;
    z->streamUsed = AES_BLOCK_SIZE;
    result = 0;
  }
  SecureWipe(derived, sizeof derived);
  return result;
}

void ZipAesDecrypt(uint8_t* data, uint32_t count) {
  ZipAesCipher* z = &state.zipAes;
  HmacUpdate(&z->mac, data, count);
  for (uint8_t* end = data + count; data != end; data++) {
    if (z->streamUsed == AES_BLOCK_SIZE) {
      AesEncryptBlock(&z->key, z->counter, z->stream);
      z->streamUsed = 0;
      for (int i = 0; i < AES_BLOCK_SIZE && ++z->counter[i] == 0; i++) {
      }
    }
    *data ^= z->stream[z->streamUsed++];
  }
}

int ZipAesCheckCode(const uint8_t* code) {
  uint8_t full[SHA1_DIGEST_SIZE];
  HmacFinal(&state.zipAes.mac, full);
  uint8_t differ = 0;
  for (int i = 0; i < AES_CODE_SIZE; i++) differ |= (uint8_t)(full[i] ^ code[i]);
  SecureWipe(full, sizeof full);
  ZipAesWipe();
  return differ ? -1 : 0;
}

void ZipAesWipe() { SecureWipe(&state.zipAes, sizeof state.zipAes); }

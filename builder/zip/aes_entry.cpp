/*
 * Encrypts an entry's already written data in place in the AE-2 form and reads the password it
 * uses. Prepare appends a 0x9901 record with method 0 to both extra fields before the local header
 * is written. Seal then derives the keys from the password and a fresh salt with PBKDF2, encrypts
 * the data with AES-256 in counter mode, and moves it forward to make room for the salt and
 * verifier. It then appends the HMAC-SHA1 code and rewrites the entry's fields. Prepare must run
 * before Seal on the same entry, with nothing appended to its extra fields in between.
 */
#include "zip/aes_entry.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <string.h>

#include <vector>

#include "io/build_error.h"
#include "zip/append_bytes.h"

namespace {

const uint32_t kStrength = 3;  // 256-bit keys
const uint16_t kVersionAes = 51;
const size_t kChunk = 1 << 16;

// The 0x9901 record: AE-2, "AE", the strength, the real method.
std::string AesExtraRecord(uint16_t method) {
  std::string r;
  AppendU16(r, AES_EXTRA_ID);
  AppendU16(r, AES_EXTRA_SIZE);
  AppendU16(r, 2);
  r += "AE";
  r += (char)kStrength;
  AppendU16(r, method);
  return r;
}

[[noreturn]] void CryptoFailed(const char* what) { throw BuildError(std::string("libcrypto: ") + what + " failed"); }

}  // namespace

// This matches what Seal adds (saltSize + verifier + code) only while the salt for kStrength takes
// 16 bytes.
const uint32_t AesEncryptor::kOverhead = 16 + AES_VERIFIER_SIZE + AES_CODE_SIZE;

// With no newline, find gives npos and the whole text is the line. The full text is wiped because
// it still holds the password after the line is copied out.
std::string ReadPasswordFile(const std::string& path) {
  std::string text = ReadSmallFile(path, 4096);
  std::string line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  OPENSSL_cleanse(&text[0], text.size());
  if (line.empty()) throw BuildError(path + ": the first line (the password) is empty");
  return line;
}

// Wipes the password's bytes before the string releases them.
AesEncryptor::~AesEncryptor() { OPENSSL_cleanse(&password_[0], password_.size()); }

void AesEncryptor::Seal(OutputFile& out, ZipEntry& e, uint64_t dataStart) {
  const uint32_t keySize = AesKeySize(kStrength), saltSize = AesSaltSize(kStrength);
  // The entry's data runs from dataStart to the output's current position.
  const uint64_t length = out.position() - dataStart;
  // PBKDF2 fills derived in one call: the AES key (keySize bytes), then the HMAC key (keySize),
  // then the verifier.
  uint8_t salt[16], derived[2 * AES_MAX_KEY_SIZE + AES_VERIFIER_SIZE];
  if (RAND_bytes(salt, (int)saltSize) != 1) CryptoFailed("the random generator");
  if (!PKCS5_PBKDF2_HMAC_SHA1(password_.data(), (int)password_.size(), salt, (int)saltSize, AES_ITERATIONS,
                              (int)sizeof derived, derived))
    CryptoFailed("PBKDF2");

  // AES-256 in ECB over the counter blocks gives the key stream.
  EVP_CIPHER_CTX* cipher = EVP_CIPHER_CTX_new();
  EVP_MAC* hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  EVP_MAC_CTX* mac = hmac ? EVP_MAC_CTX_new(hmac) : nullptr;
  char digest[] = "SHA1";
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0), OSSL_PARAM_END};
  // Padding is off because the input is always whole 16-byte counter blocks.
  bool ok = cipher && mac && EVP_EncryptInit_ex(cipher, EVP_aes_256_ecb(), nullptr, derived, nullptr) &&
            EVP_CIPHER_CTX_set_padding(cipher, 0) && EVP_MAC_init(mac, derived + keySize, keySize, params);
  std::string head((const char*)salt, saltSize);
  head.append((const char*)derived + 2 * keySize, AES_VERIFIER_SIZE);
  // The keys are wiped once they are loaded into the contexts and the verifier is copied into
  // head.
  OPENSSL_cleanse(derived, sizeof derived);
  auto release = [&] {
    EVP_CIPHER_CTX_free(cipher);
    EVP_MAC_CTX_free(mac);
    EVP_MAC_free(hmac);
  };
  if (!ok) {
    release();
    CryptoFailed("setting up AES-256 and HMAC-SHA1");
  }
  // The data moves on by the head's length: each chunk is read before the
  // chunk in front of it is written over its first bytes.
  const uint64_t shift = head.size();
  // stream is 16 bytes longer than a chunk, the room EVP_EncryptUpdate may need beyond its input.
  std::vector<uint8_t> chunk(kChunk), next(kChunk), counters(kChunk), stream(kChunk + 16);
  // Counters start at 1 and run on across chunks; each block holds the counter little-endian in
  // its first 8 bytes and zeros after.
  uint64_t counter = 1;
  auto readChunk = [&](uint64_t at, std::vector<uint8_t>& into) -> size_t {
    size_t n = (size_t)std::min<uint64_t>(kChunk, length - at);
    out.ReadAt(dataStart + at, into.data(), n);
    return n;
  };
  // The first chunk is read before the loop so that each pass already holds its chunk and only
  // reads the one after.
  size_t n = length ? readChunk(0, chunk) : 0;
  for (uint64_t at = 0; at < length;) {
    size_t following = at + n < length ? readChunk(at + n, next) : 0;
    // kChunk is a multiple of 16: every chunk but the last starts a block.
    size_t blocks = (n + 15) / 16;
    for (size_t b = 0; b < blocks; b++, counter++)
      for (int i = 0; i < 16; i++) counters[16 * b + i] = i < 8 ? (uint8_t)(counter >> (8 * i)) : 0;
    int produced = 0;
    if (!EVP_EncryptUpdate(cipher, stream.data(), &produced, counters.data(), (int)(16 * blocks)))
      CryptoFailed("AES-256");
    for (size_t i = 0; i < n; i++) chunk[i] ^= stream[i];
    // The HMAC runs over the encrypted bytes, in the order they are written.
    if (!EVP_MAC_update(mac, chunk.data(), n)) CryptoFailed("HMAC-SHA1");
    out.WriteAt(dataStart + shift + at, chunk.data(), n);
    at += n;
    n = following;
    chunk.swap(next);
  }
  unsigned char code[EVP_MAX_MD_SIZE];
  size_t codeLength = 0;
  bool finished = EVP_MAC_final(mac, code, &codeLength, sizeof code);
  release();
  OPENSSL_cleanse(stream.data(), stream.size());
  if (!finished) CryptoFailed("HMAC-SHA1");
  // The head goes in only after every chunk has moved past it, so no unread data is overwritten.
  out.WriteAt(dataStart, head.data(), head.size());
  out.TruncateTo(dataStart + shift + length);
  // Only the first AES_CODE_SIZE bytes of the HMAC are kept.
  out.Write(code, AES_CODE_SIZE);

  // The real method goes into the last two bytes of the field that Prepare
  // put at the end of both extra fields.
  for (std::string* extra : {&e.localExtra, &e.centralExtra}) {
    (*extra)[extra->size() - 2] = (char)(e.method & 0xFF);
    (*extra)[extra->size() - 1] = (char)(e.method >> 8);
  }
  // These fields stand as the caller rewrites the local header from them.
  e.method = ZIP_METHOD_AES;
  e.flags |= ZIP_FLAG_ENCRYPTED;
  e.crc = 0;  // AE-2: the code stands for it
  e.compressedSize += kOverhead;
  e.versionNeeded = kVersionAes;
}

void AesEncryptor::Prepare(ZipEntry& e) {
  // Method 0 is a placeholder that Seal overwrites in the record's last two bytes, so this record
  // must stay last in both extra fields.
  const std::string record = AesExtraRecord(0);
  e.localExtra += record;
  e.centralExtra += record;
}

// The AES entry cipher: SHA-1, HMAC, PBKDF2 and AES against published
// vectors (RFC 6070, FIPS-197, FIPS 180 examples) and against OpenSSL's
// libcrypto on random inputs; the counter mode and the authentication code
// of method 99 against an entry sealed with libcrypto; the 0x9901 field.
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <random>

#include "codec/aes.h"
#include "codec/sha1.h"
#include "codec/zip_aes.h"
#include "state/extract_state.h"
#include "test_support.h"

namespace {

std::string Hex(const uint8_t* p, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; i++) s += {digits[p[i] >> 4], digits[p[i] & 15]};
  return s;
}

std::string FromHex(const std::string& hex) {
  std::string s;
  for (size_t i = 0; i < hex.size(); i += 2) s += (char)std::stoi(hex.substr(i, 2), nullptr, 16);
  return s;
}

const uint8_t* U8(const std::string& s) { return (const uint8_t*)s.data(); }

std::string RandomBytes(std::mt19937& rng, size_t n) {
  std::string s(n, '\0');
  for (char& c : s) c = (char)(rng() & 0xFF);
  return s;
}

class AesCipherTest : public SfxTest {
 protected:
  // Runs check with the portable compression and, where this processor has
  // them, with the SHA instructions; leaves the choice as it was.
  template <class Check>
  void ForEachEngine(Check check) {
#ifdef SHA1_HAS_EXTENSIONS
    Sha1 warmUp;
    Sha1Init(&warmUp);  // makes the processor's choice
    Sha1Engine chosen = sha1Engine;
    for (Sha1Engine engine : {SHA1_PORTABLE, SHA1_EXTENSIONS}) {
      if (engine == SHA1_EXTENSIONS && chosen != SHA1_EXTENSIONS) continue;
      sha1Engine = engine;
      SCOPED_TRACE(engine == SHA1_EXTENSIONS ? "SHA instructions" : "portable");
      check();
    }
    sha1Engine = chosen;
    if (chosen != SHA1_EXTENSIONS) NoteNotRun("the SHA-instruction path", "this processor lacks the SHA instructions");
#else
    check();
    NoteNotRun("the SHA-instruction path", "this build has none (x86 only)");
#endif
  }
};

// ---- Published vectors ---------------------------------------------------------

TEST_F(AesCipherTest, Pbkdf2MatchesRfc6070) {
  ForEachEngine([&] {
    const struct {
      std::string password, salt;
      uint32_t iterations;
      const char* key;
    } cases[] = {
        {"password", "salt", 1, "0c60c80f961f0e71f3a9b524af6012062fe037a6"},
        {"password", "salt", 2, "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957"},
        {"password", "salt", 4096, "4b007901b765489abead49d926f721d065a429c1"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
         "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
        {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, "56fa6aa75548099dcc37d7f03425e0c3"},
    };
    for (const auto& c : cases) {
      uint8_t out[32];
      size_t length = strlen(c.key) / 2;
      Pbkdf2Sha1(U8(c.password), (uint32_t)c.password.size(), U8(c.salt), (uint32_t)c.salt.size(), c.iterations, out,
                 (uint32_t)length);
      EXPECT_EQ(Hex(out, length), c.key) << c.password << " " << c.iterations;
    }
  });
}

TEST_F(AesCipherTest, AesMatchesFips197) {
  // Appendix C: key 00 01 02 ..., plaintext 00 11 22 ... ff.
  const struct {
    uint32_t keyLength;
    const char* cipher;
  } cases[] = {
      {16, "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {24, "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {32, "8ea2b7ca516745bfeafc49904b496089"},
  };
  uint8_t keyBytes[32], plain[16], out[16];
  for (int i = 0; i < 32; i++) keyBytes[i] = (uint8_t)i;
  for (int i = 0; i < 16; i++) plain[i] = (uint8_t)(i * 0x11);
  for (const auto& c : cases) {
    AesKey key;
    AesSetKey(&key, keyBytes, c.keyLength);
    AesEncryptBlock(&key, plain, out);
    EXPECT_EQ(Hex(out, 16), c.cipher) << c.keyLength;
  }
}

TEST_F(AesCipherTest, Sha1MatchesPublishedDigests) {
  ForEachEngine([&] {
    const struct {
      std::string message;
      const char* digest;
    } cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    };
    for (const auto& c : cases) {
      Sha1 s;
      uint8_t out[20];
      Sha1Init(&s);
      Sha1Update(&s, U8(c.message), (uint32_t)c.message.size());
      Sha1Final(&s, out);
      EXPECT_EQ(Hex(out, 20), c.digest) << c.message;
    }
  });
}

// ---- Against libcrypto -----------------------------------------------------------

TEST_F(AesCipherTest, Sha1AndHmacMatchLibcryptoAtEveryLengthAndSplit) {
  ForEachEngine([&] {
    std::mt19937 rng(7);
    for (uint32_t length = 0; length < 300; length += 1 + length / 8) {
      std::string data = RandomBytes(rng, length), key = RandomBytes(rng, rng() % 100);
      uint32_t split = length ? rng() % length : 0;
      Sha1 s;
      uint8_t ours[20], theirs[20];
      Sha1Init(&s);
      Sha1Update(&s, U8(data), split);
      Sha1Update(&s, U8(data) + split, length - split);
      Sha1Final(&s, ours);
      SHA1(U8(data), data.size(), theirs);
      EXPECT_EQ(Hex(ours, 20), Hex(theirs, 20)) << length;

      HmacSha1 m;
      unsigned int macLength = 0;
      HmacInit(&m, U8(key), (uint32_t)key.size());  // keys beyond 64 bytes are hashed
      HmacUpdate(&m, U8(data), split);
      HmacUpdate(&m, U8(data) + split, length - split);
      HmacFinal(&m, ours);
      HMAC(EVP_sha1(), key.data(), (int)key.size(), U8(data), data.size(), theirs, &macLength);
      EXPECT_EQ(Hex(ours, 20), Hex(theirs, 20)) << length << " key " << key.size();
    }
  });
}

TEST_F(AesCipherTest, Pbkdf2AndAesMatchLibcryptoOnRandomInputs) {
  ForEachEngine([&] {
    std::mt19937 rng(11);
    for (int round = 0; round < 20; round++) {
      std::string password = RandomBytes(rng, 1 + rng() % 90), salt = RandomBytes(rng, 8 + 4 * (rng() % 3));
      uint8_t ours[66], theirs[66];
      Pbkdf2Sha1(U8(password), (uint32_t)password.size(), U8(salt), (uint32_t)salt.size(), 1000, ours, 66);
      PKCS5_PBKDF2_HMAC_SHA1(password.data(), (int)password.size(), U8(salt), (int)salt.size(), 1000, 66, theirs);
      EXPECT_EQ(Hex(ours, 66), Hex(theirs, 66));

      static const EVP_CIPHER* (*const kinds[])() = {EVP_aes_128_ecb, EVP_aes_192_ecb, EVP_aes_256_ecb};
      uint32_t keyLength = 16 + 8 * (round % 3);
      std::string keyBytes = RandomBytes(rng, keyLength), block = RandomBytes(rng, 16);
      AesKey key;
      AesSetKey(&key, U8(keyBytes), keyLength);
      AesEncryptBlock(&key, U8(block), ours);
      EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
      int n = 0;
      EVP_EncryptInit_ex(ctx, kinds[round % 3](), nullptr, U8(keyBytes), nullptr);
      EVP_CIPHER_CTX_set_padding(ctx, 0);
      EVP_EncryptUpdate(ctx, theirs, &n, U8(block), 16);
      EVP_CIPHER_CTX_free(ctx);
      EXPECT_EQ(Hex(ours, 16), Hex(theirs, 16)) << keyLength;
    }
  });
}

// An entry's salt, verifier, encrypted data and code, made with libcrypto
// alone: AES in ECB over little-endian counter blocks from 1.
struct SealedEntry {
  std::string head;  // salt and verifier
  std::string data;
  std::string code;
};

SealedEntry SealWithLibcrypto(const std::string& password, const std::string& salt, const std::string& plain,
                              uint32_t strength) {
  static const EVP_CIPHER* (*const kinds[])() = {EVP_aes_128_ecb, EVP_aes_192_ecb, EVP_aes_256_ecb};
  const int keySize = 8 + 8 * (int)strength;
  uint8_t derived[66];
  PKCS5_PBKDF2_HMAC_SHA1(password.data(), (int)password.size(), U8(salt), (int)salt.size(), 1000, 2 * keySize + 2,
                         derived);
  SealedEntry e;
  e.head = salt + std::string((const char*)derived + 2 * keySize, 2);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, kinds[strength - 1](), nullptr, derived, nullptr);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  e.data = plain;
  for (size_t at = 0; at < plain.size(); at += 16) {
    uint8_t counter[16] = {0}, stream[16];
    uint64_t number = at / 16 + 1;
    for (int i = 0; i < 8; i++) counter[i] = (uint8_t)(number >> (8 * i));
    int n = 0;
    EVP_EncryptUpdate(ctx, stream, &n, counter, 16);
    for (size_t i = at; i < plain.size() && i < at + 16; i++) e.data[i] ^= (char)stream[i - at];
  }
  EVP_CIPHER_CTX_free(ctx);
  uint8_t mac[20];
  unsigned int macLength = 0;
  HMAC(EVP_sha1(), derived + keySize, keySize, U8(e.data), e.data.size(), mac, &macLength);
  e.code = std::string((const char*)mac, 10);
  return e;
}

class ZipAesTest : public SfxTest {
 protected:
  void SetUp() override {
    SfxTest::SetUp();
    ResetExtractState();
    state.password = password_;
  }
  void TearDown() override {
    state.password = nullptr;
    SfxTest::TearDown();
  }
  char password_[16] = "s3cret pass";
};

TEST_F(ZipAesTest, DecryptsWhatLibcryptoSealedInAnyChunking) {
  std::mt19937 rng(3);
  for (uint32_t strength = 1; strength <= 3; strength++) {
    for (size_t size : {0u, 1u, 15u, 16u, 17u, 2048u, 5000u}) {
      std::string salt = RandomBytes(rng, AesSaltSize(strength)), plain = RandomBytes(rng, size);
      SealedEntry e = SealWithLibcrypto(password_, salt, plain, strength);
      ASSERT_EQ(ZipAesBegin(password_, (uint32_t)strlen(password_), U8(e.head), strength), 0)
          << strength << " " << size;
      std::string data = e.data;
      for (size_t at = 0; at < data.size();) {
        size_t n = std::min<size_t>(data.size() - at, 1 + rng() % 40);
        ZipAesDecrypt((uint8_t*)&data[at], (uint32_t)n);
        at += n;
      }
      EXPECT_EQ(data, plain) << strength << " " << size;
      EXPECT_EQ(ZipAesCheckCode(U8(e.code)), 0) << strength << " " << size;
    }
  }
}

TEST_F(ZipAesTest, AChangedByteOfDataOrCodeFailsTheCode) {
  std::mt19937 rng(5);
  std::string plain = RandomBytes(rng, 3000), salt = RandomBytes(rng, 16);
  SealedEntry e = SealWithLibcrypto(password_, salt, plain, 3);
  for (int which = 0; which < 2; which++) {
    std::string data = e.data, code = e.code;
    (which ? code[9] : data[1234]) ^= 0x01;
    ASSERT_EQ(ZipAesBegin(password_, (uint32_t)strlen(password_), U8(e.head), 3), 0);
    ZipAesDecrypt((uint8_t*)&data[0], (uint32_t)data.size());
    EXPECT_EQ(ZipAesCheckCode(U8(code)), -1) << (which ? "code" : "data");
  }
}

TEST_F(ZipAesTest, AWrongPasswordFailsTheVerifierAndLeavesNoKeys) {
  std::string salt(16, 'x');
  SealedEntry e = SealWithLibcrypto("another one", salt, "text", 3);
  EXPECT_EQ(ZipAesBegin(password_, (uint32_t)strlen(password_), U8(e.head), 3), -1);
  std::string right = SealWithLibcrypto(password_, salt, "text", 3).head;
  ASSERT_EQ(ZipAesBegin(password_, (uint32_t)strlen(password_), U8(right), 3), 0);
  ZipAesWipe();
  const uint8_t* p = (const uint8_t*)&state.zipAes;
  EXPECT_EQ(std::count(p, p + sizeof state.zipAes, 0), (long)sizeof state.zipAes);
}

// ---- The 0x9901 field ----------------------------------------------------------------

TEST_F(AesCipherTest, ParsesOnlyFieldsThatCanBeDecrypted) {
  const struct {
    const char* hex;
    int accepted;
    int version, strength, method;
  } cases[] = {
      {"0200414503"
       "0800",
       1, 2, 3, 8},  // AE-2, 256 bits, deflated
      {"0100414501"
       "0000",
       1, 1, 1, 0},  // AE-1, 128 bits, stored
      {"0200414502"
       "0e00",
       1, 2, 2, 14},  // the real method is checked by the caller
      {"0300414503"
       "0800",
       0, 0, 0, 0},  // version 3
      {"0000414503"
       "0800",
       0, 0, 0, 0},  // version 0
      {"0200414104"
       "0800",
       0, 0, 0, 0},  // "AA"
      {"0200414504"
       "0800",
       0, 0, 0, 0},  // strength 4
      {"0200414500"
       "0800",
       0, 0, 0, 0},  // strength 0
      {"02004145030800", 1, 2, 3, 8},
      {"020041450308", 0, 0, 0, 0},      // 6 bytes
      {"0200414503080000", 0, 0, 0, 0},  // 8 bytes
  };
  for (const auto& c : cases) {
    std::string bytes = FromHex(c.hex);
    AesField field = {0, 0, 0};
    EXPECT_EQ(ParseAesField(U8(bytes), (uint32_t)bytes.size(), &field), c.accepted) << c.hex;
    EXPECT_EQ(field.version, c.version) << c.hex;
    EXPECT_EQ(field.strength, c.strength) << c.hex;
    EXPECT_EQ(field.method, c.method) << c.hex;
  }
}

}  // namespace

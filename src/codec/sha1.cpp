// SHA-1 (FIPS 180-4) with HMAC (RFC 2104) and PBKDF2 (RFC 8018) on top.
//
// Written for size first: one compression routine with a 16-word rolling
// message schedule, and the message handled through the partial block
// except where whole blocks can be hashed where they lie. PBKDF2 keys the
// HMAC once and copies the keyed state for each of its thousands of
// iterations, so that every iteration costs two compressions, not four.
//
// Every AES entry costs 8,000 compressions for its keys, so on x86
// processors that have the SHA instructions the compression runs on them,
// four rounds to an instruction: a few times faster than the portable
// routine, in a few hundred bytes.
#include "codec/sha1.h"

#include <string.h>

#include "services/password.h"

#ifdef SHA1_HAS_EXTENSIONS
#include <cpuid.h>
#include <immintrin.h>
#endif

static inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

static inline uint32_t LoadBe32(const uint8_t* p) {
  return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

static inline void StoreBe32(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)(v >> 24);
  p[1] = (uint8_t)(v >> 16);
  p[2] = (uint8_t)(v >> 8);
  p[3] = (uint8_t)v;
}

static void CompressPortable(uint32_t* h, const uint8_t* block) {
  uint32_t w[16];
  for (int i = 0; i < 16; i++) w[i] = LoadBe32(block + 4 * i);
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
  for (int i = 0; i < 80; i++) {
    if (i >= 16) w[i & 15] = Rotl(w[(i + 13) & 15] ^ w[(i + 8) & 15] ^ w[(i + 2) & 15] ^ w[i & 15], 1);
    uint32_t f;
    if (i < 20)
      f = (((c ^ d) & b) ^ d) + 0x5A827999u;
    else if (i < 40)
      f = (b ^ c ^ d) + 0x6ED9EBA1u;
    else if (i < 60)
      f = ((b & c) | ((b | c) & d)) + 0x8F1BBCDCu;
    else
      f = (b ^ c ^ d) + 0xCA62C1D6u;
    uint32_t t = Rotl(a, 5) + f + e + w[i & 15];
    e = d;
    d = c;
    c = Rotl(b, 30);
    b = a;
    a = t;
  }
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
  h[4] += e;
}

#ifdef SHA1_HAS_EXTENSIONS

Sha1Engine sha1Engine;

static Sha1Engine EngineOfProcessor() {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_SSSE3) || __get_cpuid_max(0, nullptr) < 7) return SHA1_PORTABLE;
  __cpuid_count(7, 0, a, b, c, d);
  return (b & bit_SHA) ? SHA1_EXTENSIONS : SHA1_PORTABLE;
}

// Four rounds with round function F on the state (a, b, c, d in lanes 3 to
// 0); "previous" is the state four rounds back, whose a, rotated, is this
// group's e. w0 to w3 are the message words of this group and the next
// three; the group leaves them moved on by one, with the one after them
// scheduled.
template <int F>
__attribute__((target("sha,ssse3"), always_inline)) static inline void FourRounds(__m128i& abcd, __m128i& previous,
                                                                                  __m128i& w0, __m128i& w1, __m128i& w2,
                                                                                  __m128i& w3) {
  __m128i e = _mm_sha1nexte_epu32(previous, w0);
  previous = abcd;
  abcd = _mm_sha1rnds4_epu32(abcd, e, F);
  __m128i next = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(w0, w1), w2), w3);
  w0 = w1;
  w1 = w2;
  w2 = w3;
  w3 = next;
}

__attribute__((target("sha,ssse3"))) static void CompressWithExtensions(uint32_t* h, const uint8_t* block) {
  // Each 16 bytes in reverse: four big-endian words, the first in lane 3.
  const __m128i reverse = _mm_set_epi64x(0x0001020304050607LL, 0x08090A0B0C0D0E0FLL);
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128((const __m128i*)h), 0x1B);
  // sha1nexte adds the word of lane 3 rotated left by 30: e, rotated back
  // by as much, stands for the state before the first group.
  __m128i previous = _mm_set_epi32((int)Rotl(h[4], 2), 0, 0, 0);
  __m128i w0 = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i*)block), reverse);
  __m128i w1 = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i*)(block + 16)), reverse);
  __m128i w2 = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i*)(block + 32)), reverse);
  __m128i w3 = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i*)(block + 48)), reverse);
  for (int i = 0; i < 5; i++) FourRounds<0>(abcd, previous, w0, w1, w2, w3);
  for (int i = 0; i < 5; i++) FourRounds<1>(abcd, previous, w0, w1, w2, w3);
  for (int i = 0; i < 5; i++) FourRounds<2>(abcd, previous, w0, w1, w2, w3);
  for (int i = 0; i < 5; i++) FourRounds<3>(abcd, previous, w0, w1, w2, w3);
  abcd = _mm_add_epi32(abcd, _mm_shuffle_epi32(_mm_loadu_si128((const __m128i*)h), 0x1B));
  _mm_storeu_si128((__m128i*)h, _mm_shuffle_epi32(abcd, 0x1B));
  h[4] += Rotl((uint32_t)_mm_cvtsi128_si32(_mm_shuffle_epi32(previous, 0xFF)), 30);
}

static void Compress(uint32_t* h, const uint8_t* block) {
  if (sha1Engine == SHA1_EXTENSIONS)
    CompressWithExtensions(h, block);
  else
    CompressPortable(h, block);
}

#else

static void Compress(uint32_t* h, const uint8_t* block) { CompressPortable(h, block); }

#endif

void Sha1Init(Sha1* s) {
#ifdef SHA1_HAS_EXTENSIONS
  if (sha1Engine == SHA1_UNCHOSEN) sha1Engine = EngineOfProcessor();
#endif
  static const uint32_t kStart[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
  memcpy(s->h, kStart, sizeof kStart);
  s->length = 0;
}

void Sha1Update(Sha1* s, const uint8_t* data, uint32_t count) {
  uint32_t used = (uint32_t)s->length & (SHA1_BLOCK_SIZE - 1);
  s->length += count;
  while (count) {
    if (used == 0 && count >= SHA1_BLOCK_SIZE) {
      Compress(s->h, data);
      data += SHA1_BLOCK_SIZE;
      count -= SHA1_BLOCK_SIZE;
      continue;
    }
    uint32_t take = SHA1_BLOCK_SIZE - used;
    if (take > count) take = count;
    memcpy(s->block + used, data, take);
    data += take;
    count -= take;
    used += take;
    if (used == SHA1_BLOCK_SIZE) {
      Compress(s->h, s->block);
      used = 0;
    }
  }
}

void Sha1Final(Sha1* s, uint8_t* out) {
  uint64_t bits = s->length << 3;
  // 0x80, zeros up to 56 bytes into a block, then the length in bits,
  // big-endian.
  uint32_t used = (uint32_t)s->length & (SHA1_BLOCK_SIZE - 1);
  s->block[used++] = 0x80;
  if (used > 56) {
    memset(s->block + used, 0, SHA1_BLOCK_SIZE - used);
    Compress(s->h, s->block);
    used = 0;
  }
  memset(s->block + used, 0, 56 - used);
  StoreBe32(s->block + 56, (uint32_t)(bits >> 32));
  StoreBe32(s->block + 60, (uint32_t)bits);
  Compress(s->h, s->block);
  for (int i = 0; i < 5; i++) StoreBe32(out + 4 * i, s->h[i]);
}

// ---- HMAC ----------------------------------------------------------------------

void HmacInit(HmacSha1* m, const uint8_t* key, uint32_t keyLength) {
  uint8_t pad[SHA1_BLOCK_SIZE];
  memset(pad, 0, sizeof pad);
  if (keyLength > SHA1_BLOCK_SIZE) {
    Sha1Init(&m->inner);
    Sha1Update(&m->inner, key, keyLength);
    Sha1Final(&m->inner, pad);
  } else {
    memcpy(pad, key, keyLength);
  }
  for (int i = 0; i < SHA1_BLOCK_SIZE; i++) pad[i] ^= 0x36;
  Sha1Init(&m->inner);
  Sha1Update(&m->inner, pad, SHA1_BLOCK_SIZE);
  for (int i = 0; i < SHA1_BLOCK_SIZE; i++) pad[i] ^= 0x36 ^ 0x5C;
  Sha1Init(&m->outer);
  Sha1Update(&m->outer, pad, SHA1_BLOCK_SIZE);
  SecureWipe(pad, sizeof pad);
}

void HmacFinal(HmacSha1* m, uint8_t* out) {
  uint8_t digest[SHA1_DIGEST_SIZE];
  Sha1Final(&m->inner, digest);
  Sha1Update(&m->outer, digest, SHA1_DIGEST_SIZE);
  Sha1Final(&m->outer, out);
  SecureWipe(digest, sizeof digest);
}

// ---- PBKDF2 --------------------------------------------------------------------

// HMAC of a 20-byte message (a previous code) with the keyed state: both
// hashes run over 64 + 20 bytes, so one padded block serves the inner hash
// and then, its first 20 bytes replaced by the inner digest, the outer one.
// Two compressions, nothing copied but the chaining values.
static void HmacOfDigest(const HmacSha1* keyed, const uint8_t* message, uint8_t* out, uint8_t* block) {
  uint32_t h[5];
  memcpy(block, message, SHA1_DIGEST_SIZE);
  memcpy(h, keyed->inner.h, sizeof h);
  Compress(h, block);
  for (int i = 0; i < 5; i++) StoreBe32(block + 4 * i, h[i]);
  memcpy(h, keyed->outer.h, sizeof h);
  Compress(h, block);
  for (int i = 0; i < 5; i++) StoreBe32(out + 4 * i, h[i]);
}

void Pbkdf2Sha1(const uint8_t* password, uint32_t passwordLength, const uint8_t* salt, uint32_t saltLength,
                uint32_t iterations, uint8_t* out, uint32_t outLength) {
  // Everything derived from the password, in one place for the wipe.
  struct {
    HmacSha1 keyed, m;
    uint8_t u[SHA1_DIGEST_SIZE], t[SHA1_DIGEST_SIZE];
    uint8_t block[SHA1_BLOCK_SIZE];  // a 20-byte message after a key block, padded
  } w;
  HmacInit(&w.keyed, password, passwordLength);
  memset(w.block, 0, sizeof w.block);
  w.block[SHA1_DIGEST_SIZE] = 0x80;
  StoreBe32(w.block + 60, (SHA1_BLOCK_SIZE + SHA1_DIGEST_SIZE) * 8);
  for (uint32_t index = 1; outLength; index++) {
    uint8_t counter[4];
    StoreBe32(counter, index);
    w.m = w.keyed;
    HmacUpdate(&w.m, salt, saltLength);
    HmacUpdate(&w.m, counter, 4);
    HmacFinal(&w.m, w.u);
    memcpy(w.t, w.u, sizeof w.t);
    for (uint32_t round = 1; round < iterations; round++) {
      HmacOfDigest(&w.keyed, w.u, w.u, w.block);
      for (int i = 0; i < SHA1_DIGEST_SIZE; i++) w.t[i] ^= w.u[i];
    }
    uint32_t take = outLength < (uint32_t)SHA1_DIGEST_SIZE ? outLength : (uint32_t)SHA1_DIGEST_SIZE;
    memcpy(out, w.t, take);
    out += take;
    outLength -= take;
  }
  SecureWipe(&w, sizeof w);
}

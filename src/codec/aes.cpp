// AES encryption with one table, built at run time.
//
// The S-box and the combined SubBytes-MixColumns table (kept in the state
// record, so they cost the image no bytes) are computed on first use from
// the field arithmetic instead of being stored: 1.25 KiB of zero-filled data
// in place of as much in the file. The state is four little-endian column
// words; a round looks up each byte once in the table and rotates the word
// into its row, so one table serves all four rows.
#include "codec/aes.h"

#include "state/extract_state.h"

static inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> ((32 - n) & 31)); }

// Multiplication by x in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1.
static inline uint8_t Times2(uint8_t a) { return (uint8_t)((a << 1) ^ ((a & 0x80) ? 0x1B : 0)); }

// sbox[0] is 0x63 once the tables are built, 0 before.
static void BuildTables() {
  uint8_t* sbox = state.aesTables.sbox;
  if (sbox[0]) return;
  // p runs through the multiplicative group by powers of 3, q through its
  // inverses by powers of 3^-1 (= 0xF6), so q = p^-1 at each step.
  uint8_t p = 1, q = 1;
  do {
    p = (uint8_t)(p ^ Times2(p));
    q ^= (uint8_t)(q << 1);
    q ^= (uint8_t)(q << 2);
    q ^= (uint8_t)(q << 4);
    if (q & 0x80) q ^= 0x09;
    uint32_t x = q * 0x01010101u;  // the byte in all four lanes: rotations of a byte
    uint8_t affine = (uint8_t)(q ^ (x >> 7) ^ (x >> 6) ^ (x >> 5) ^ (x >> 4));
    sbox[p] = (uint8_t)(affine ^ 0x63);
  } while (p != 1);
  sbox[0] = 0x63;
  for (int i = 0; i < 256; i++) {
    uint8_t s = sbox[i], s2 = Times2(s);
    // Row 0 of MixColumns: (2s, s, s, 3s) down the column.
    state.aesTables.mix[i] = s2 | ((uint32_t)s << 8) | ((uint32_t)s << 16) | ((uint32_t)(s2 ^ s) << 24);
  }
}

static inline uint32_t LoadLe32(const uint8_t* p) {
  return p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

static uint32_t SubWord(uint32_t w) {
  const uint8_t* sbox = state.aesTables.sbox;
  return sbox[w & 0xFF] | ((uint32_t)sbox[(w >> 8) & 0xFF] << 8) | ((uint32_t)sbox[(w >> 16) & 0xFF] << 16) |
         ((uint32_t)sbox[w >> 24] << 24);
}

void AesSetKey(AesKey* key, const uint8_t* bytes, uint32_t keyLength) {
  BuildTables();
  uint32_t nk = keyLength / 4, total = 4 * (nk + 7);
  uint32_t* w = key->roundKeys;
  key->rounds = nk + 6;
  for (uint32_t i = 0; i < nk; i++) w[i] = LoadLe32(bytes + 4 * i);
  uint8_t rcon = 1;
  for (uint32_t i = nk; i < total; i++) {
    uint32_t t = w[i - 1];
    if (i % nk == 0) {
      t = SubWord(Rotl(t, 24)) ^ rcon;  // RotWord moves byte 1 to byte 0
      rcon = Times2(rcon);
    } else if (nk > 6 && i % nk == 4) {
      t = SubWord(t);
    }
    w[i] = w[i - nk] ^ t;
  }
}

void AesEncryptBlock(const AesKey* key, const uint8_t* in, uint8_t* out) {
  const uint32_t* mix = state.aesTables.mix;
  const uint8_t* sbox = state.aesTables.sbox;
  const uint32_t* rk = key->roundKeys;
  uint32_t s[4], t[4];
  for (int c = 0; c < 4; c++) s[c] = LoadLe32(in + 4 * c) ^ rk[c];
  for (uint32_t round = 1;; round++) {
    rk += 4;
    bool last = round == key->rounds;
    // ShiftRows: row r of column c comes from column c + r.
    for (int c = 0; c < 4; c++) {
      uint32_t v = 0;
      for (int r = 0; r < 4; r++) {
        uint8_t b = (uint8_t)(s[(c + r) & 3] >> (8 * r));
        v ^= last ? (uint32_t)sbox[b] << (8 * r) : Rotl(mix[b], 8 * r);
      }
      t[c] = v ^ rk[c];
    }
    for (int c = 0; c < 4; c++) s[c] = t[c];
    if (last) break;
  }
  for (int c = 0; c < 4; c++)
    for (int r = 0; r < 4; r++) out[4 * c + r] = (uint8_t)(s[c] >> (8 * r));
}

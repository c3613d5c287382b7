// A small raw deflate decoder for the stub's deflated code (see
// code_inflate.h). Codes are decoded bit by bit from their counts per length
// (canonical Huffman codes need no tables beyond that); the length and
// distance bases are computed rather than tabled. Every step is bounded by
// the input and output ends; damage only sets `damaged`, which every loop
// checks, so a damaged stream ends the decoding within a few steps.
#include "platform/win32/code_inflate.h"

namespace {

// Input, output and bit buffer of one decoding. `bits` holds `count` pending
// stream bits, the next one in bit 0; after any TakeBits, count < 8.
struct Decoder {
  const uint8_t* in;
  const uint8_t* inEnd;
  uint8_t* outStart;
  uint8_t* out;
  uint8_t* outEnd;
  uint32_t bits;
  unsigned count;
  bool damaged;
};

// A canonical code: how many codes have each length 1 to 15, and the symbols
// in code order (by length, then by symbol).
struct Code {
  uint16_t count[16];
  uint16_t symbol[288];
};

// Takes the next n (at most 16) stream bits, the first in bit 0. Running out
// of input marks the stream damaged and yields 0.
unsigned TakeBits(Decoder& d, unsigned n) {
  while (d.count < n) {
    if (d.in == d.inEnd) {
      d.damaged = true;
      return 0;
    }
    d.bits |= (uint32_t)*d.in++ << d.count;
    d.count += 8;
  }
  unsigned value = d.bits & ((1u << n) - 1);
  d.bits >>= n;
  d.count -= n;
  return value;
}

// Builds a code from n lengths. An over-subscribed set of lengths is damage;
// an incomplete one is allowed (a lone distance code is legal) and fails only
// if the stream uses a missing code. Because no length over-subscribes, every
// code Decode reads stays within the symbols placed here.
void BuildCode(Decoder& d, Code& code, const uint8_t* lengths, unsigned n) {
  if (d.damaged) return;  // the lengths may be half read
  uint16_t offset[16];
  for (unsigned i = 0; i < 16; i++) code.count[i] = 0;
  for (unsigned s = 0; s < n; s++) code.count[lengths[s]]++;
  int left = 1;
  offset[1] = 0;
  for (unsigned len = 1; len < 16; len++) {
    left = 2 * left - code.count[len];
    if (left < 0) d.damaged = true;
    if (len < 15) offset[len + 1] = (uint16_t)(offset[len] + code.count[len]);
  }
  for (unsigned s = 0; s < n; s++)
    if (lengths[s]) code.symbol[offset[lengths[s]]++] = (uint16_t)s;
}

// Reads one code bit by bit: after len bits, the codes of that length are
// the values first .. first + count[len] - 1.
unsigned Decode(Decoder& d, const Code& code) {
  int value = 0, first = 0, index = 0;
  for (unsigned len = 1; len < 16 && !d.damaged; len++) {
    value |= (int)TakeBits(d, 1);
    int count = code.count[len];
    if (value - first < count) return code.symbol[index + value - first];
    index += count;
    first = (first + count) << 1;
    value <<= 1;
  }
  d.damaged = true;
  return 0;
}

// The base of a length (i = symbol - 257, 0..28) or distance (i = 0..29)
// symbol: the first `below` symbols step by one; after that each group of
// `group` symbols shares one count of extra bits, growing by one per group.
unsigned Base(Decoder& d, unsigned i, unsigned below, unsigned group, unsigned add) {
  if (i < below) return i + add;
  unsigned extra = i / group - 1;
  unsigned base = ((group | (i & (group - 1))) << extra) + add;
  return base + TakeBits(d, extra);
}

void Stored(Decoder& d) {
  d.bits = 0;  // the rest of the current byte
  d.count = 0;
  if (d.inEnd - d.in < 4) {
    d.damaged = true;
    return;
  }
  unsigned length = d.in[0] | d.in[1] << 8;
  unsigned check = d.in[2] | d.in[3] << 8;
  d.in += 4;
  if (length != (~check & 0xFFFFu) || (size_t)(d.inEnd - d.in) < length || (size_t)(d.outEnd - d.out) < length) {
    d.damaged = true;
    return;
  }
  while (length--) *d.out++ = *d.in++;
}

void Codes(Decoder& d, const Code& literals, const Code& distances) {
  while (!d.damaged) {
    unsigned symbol = Decode(d, literals);
    if (symbol == 256 || d.damaged) return;
    if (symbol < 256) {
      if (d.out == d.outEnd) break;
      *d.out++ = (uint8_t)symbol;
      continue;
    }
    symbol -= 257;
    if (symbol > 28) break;
    unsigned length = symbol == 28 ? 258 : Base(d, symbol, 8, 4, 3);
    unsigned at = Decode(d, distances);
    if (at > 29) break;
    unsigned distance = Base(d, at, 4, 2, 1);
    if (d.damaged || distance > (size_t)(d.out - d.outStart) || length > (size_t)(d.outEnd - d.out)) break;
    for (; length; length--, d.out++) *d.out = d.out[-(long)distance];
  }
  d.damaged = true;
}

}  // namespace

long CodeInflate(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize) {
  static const uint8_t kLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  Decoder d = {in, in + inSize, out, out, out + outSize, 0, 0, false};
  Code literals, distances;
  uint8_t lengths[288 + 32];
  unsigned last;
  do {
    last = TakeBits(d, 1);
    unsigned type = TakeBits(d, 2);
    if (type == 0) {
      Stored(d);
      continue;
    }
    unsigned nLiterals = 288, nDistances = 30;
    if (type == 1) {
      for (unsigned s = 0; s < 288; s++) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
      for (unsigned s = 0; s < 30; s++) lengths[288 + s] = 5;  // the distances follow
    } else if (type == 2) {
      nLiterals = TakeBits(d, 5) + 257;
      nDistances = TakeBits(d, 5) + 1;
      unsigned nLengths = TakeBits(d, 4) + 4;
      if (nLiterals > 286 || nDistances > 30) d.damaged = true;
      for (unsigned i = 0; i < 19; i++) lengths[kLengthOrder[i]] = i < nLengths ? (uint8_t)TakeBits(d, 3) : 0;
      Code lengthCode;
      BuildCode(d, lengthCode, lengths, 19);
      // The literal/length and distance lengths form one sequence; a repeat
      // may run from one into the other but not past the end. Symbols 16,
      // 17 and 18 repeat the previous length, or zero, 3 + 2 bits, 3 + 3
      // bits or 11 + 7 bits times.
      unsigned total = nLiterals + nDistances;
      for (unsigned i = 0; i < total && !d.damaged;) {
        unsigned symbol = Decode(d, lengthCode);
        if (symbol < 16) {
          lengths[i++] = (uint8_t)symbol;
          continue;
        }
        symbol -= 16;
        if (!symbol && !i) d.damaged = true;
        uint8_t repeat = symbol ? 0 : lengths[i - !!i];
        unsigned times = (symbol == 2 ? 11 : 3) + TakeBits(d, symbol == 2 ? 7 : symbol + 2);
        if (times > total - i) d.damaged = true;
        while (times-- && i < total) lengths[i++] = repeat;
      }
    } else {
      d.damaged = true;
    }
    BuildCode(d, literals, lengths, nLiterals);
    BuildCode(d, distances, lengths + nLiterals, nDistances);
    Codes(d, literals, distances);
  } while (!last && !d.damaged);
  if (d.damaged) return -1;
  return (long)(d.out - out);
}

uint32_t CodeChecksum(const uint8_t* data, size_t size) {
  uint32_t a = 1, b = 0;
  while (size--) {
    a = (a + *data++) % 65521;
    b = (b + a) % 65521;
  }
  return b << 16 | a;
}

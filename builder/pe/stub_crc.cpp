#include "pe/stub_crc.h"

#include <string.h>
#include <zlib.h>

#include "format/sfx_config.h"
#include "io/build_error.h"
#include "zip/append_bytes.h"

int64_t FindConfigMarker(const uint8_t* data, uint64_t size) {
  const void* at = size ? memmem(data, size, SFX_CONFIG_MARKER, SFX_MARKER_SIZE) : nullptr;
  return at ? (const uint8_t*)at - data : -1;
}

uint32_t StubCrcStart(const uint8_t* file, StubArch arch, uint32_t flags) {
  return (flags & SFX_CRC_FROM_SECTIONS) ? ReadLe32(file + 0x3C) + SectionTableDistance(arch) : 0;
}

uint32_t ComputeStubCrc(const std::vector<uint8_t>& head, StubArch arch, uint32_t crcFieldOffset, uint32_t flags) {
  std::vector<uint8_t> copy(head);
  for (uint32_t i = 0; i < 4; i++) copy[crcFieldOffset + i] = 0;
  uint32_t start = StubCrcStart(copy.data(), arch, flags);
  if (start > copy.size()) throw BuildError("the CRC region starts past the archive");
  return (uint32_t)crc32(crc32(0, nullptr, 0), copy.data() + start, (uInt)(copy.size() - start));
}

uint32_t WordSumOf(const uint8_t* bytes, uint32_t length, uint64_t offset) {
  uint64_t sum = 0;
  for (uint32_t i = 0; i < length; i++) sum += (uint64_t)bytes[i] << (8 * ((offset + i) & 1));
  return (uint32_t)(sum % 0xFFFF);
}

// Why the balance works.
//
// 1. CRC-32 as zlib computes it is affine over GF(2): for a change e of the
//    data (same length), crc(x ^ e) = crc(x) ^ L(e) with L linear and
//    independent of x. L of a single set bit depends only on how many bytes
//    follow it, so it is the CRC of that bit followed by zeros, less the CRC
//    of as many zeros.
// 2. The patterns e confined to the n balance bytes with L(e) = 0 form a
//    subspace of dimension at least 8n - 32 (48 for the 10 reserved bytes).
//    Writing any of them into the (zero) balance bytes leaves the stub CRC as
//    it was.
// 3. The PE checksum depends on the file (of fixed length) only through the
//    one's-complement sum of its 16-bit words, i.e. the word sum mod 0xFFFF
//    (the sum is never zero here, so its folded form is unique). Writing e
//    adds WordSumOf(e); the stubCrc bytes added addedSum after the checksum
//    was taken with them zero. A pattern with WordSumOf(e) = -addedSum
//    (mod 0xFFFF) therefore makes the stored checksum true again.
// 4. The search walks the subspace in Gray-code order over up to 24 basis
//    vectors; the sums of distinct patterns spread over the 65535 residues,
//    so a hit comes after some 65535 steps.
void BalanceChecksum(std::vector<uint8_t>& head, uint32_t balanceOffset, uint32_t balanceLength, uint32_t addedSum) {
  typedef unsigned __int128 Pattern;  // bit i = bit i%8 of balance byte i/8
  const uint32_t bits = balanceLength * 8;
  if (bits > 128 || (uint64_t)balanceOffset + balanceLength > head.size())
    throw BuildError("internal error: balance bytes out of range");

  // L for each single bit (point 1).
  std::vector<uint8_t> tail(head.size() - balanceOffset, 0);
  const uint32_t empty = (uint32_t)crc32(0, nullptr, 0);
  std::vector<uint32_t> column(bits);
  for (uint32_t i = 0; i < bits; i++) {
    uint32_t at = i / 8;
    tail[at] = (uint8_t)(1u << (i % 8));
    uint32_t withBit = (uint32_t)crc32(empty, tail.data() + at, (uInt)(tail.size() - at));
    tail[at] = 0;
    column[i] = withBit ^ (uint32_t)crc32(empty, tail.data() + at, (uInt)(tail.size() - at));
  }

  // Kernel of L by elimination (point 2): a column that reduces to zero
  // against the pivots gives a kernel pattern.
  uint32_t pivotImage[32] = {0};
  Pattern pivotPattern[32] = {0};
  std::vector<Pattern> kernel;
  for (uint32_t i = 0; i < bits; i++) {
    uint32_t image = column[i];
    Pattern pattern = (Pattern)1 << i;
    while (image) {
      int top = 31 - __builtin_clz(image);
      if (!pivotImage[top]) {
        pivotImage[top] = image;
        pivotPattern[top] = pattern;
        break;
      }
      image ^= pivotImage[top];
      pattern ^= pivotPattern[top];
    }
    if (!image) kernel.push_back(pattern);
  }

  // Search (points 3 and 4).
  const uint32_t wanted = (0xFFFF - addedSum % 0xFFFF) % 0xFFFF;
  const uint32_t used = kernel.size() < 24 ? (uint32_t)kernel.size() : 24;
  uint8_t bytes[16] = {0};
  Pattern current = 0;
  for (uint32_t step = 0; step < (1u << used); step++) {
    if (step) current ^= kernel[__builtin_ctz(step)];
    for (uint32_t j = 0; j < balanceLength; j++) bytes[j] = (uint8_t)(current >> (8 * j));
    if (WordSumOf(bytes, balanceLength, balanceOffset) == wanted) {
      for (uint32_t j = 0; j < balanceLength; j++) head[balanceOffset + j] = bytes[j];
      return;
    }
  }
  throw BuildError("cannot balance the PE checksum against the stub CRC; use --crc-from-sections");
}

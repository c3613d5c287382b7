#include "compress/piece_deflate.h"

#include <libdeflate.h>
#include <string.h>
#include <zlib.h>

#include "io/build_error.h"

PieceDeflater::PieceDeflater(int level) : compressor_(libdeflate_alloc_compressor(level)) {
  if (!compressor_) throw BuildError("cannot set up deflate at level " + std::to_string(level));
}

PieceDeflater::~PieceDeflater() { libdeflate_free_compressor(compressor_); }

size_t PieceDeflater::Bound(size_t length) { return libdeflate_deflate_compress_bound(compressor_, length); }

bool PieceDeflater::Deflate(const uint8_t* data, size_t length, bool last, size_t limit, std::vector<uint8_t>& out) {
  out.clear();
  const size_t room = limit ? limit - 1 : Bound(length);
  if (scratch_.size() < room) scratch_.resize(room);
  const size_t n = room ? libdeflate_deflate_compress(compressor_, data, length, scratch_.data(), room) : 0;
  if (n == 0) {
    if (limit) return false;
    throw BuildError("deflate failed within its own bound");
  }
  out.assign(scratch_.begin(), scratch_.begin() + (ptrdiff_t)n);
  if (!last) LeaveStreamOpen(out);
  return true;
}

// ---- Leaving a stream open -------------------------------------------------------

namespace {

// Where a raw deflate stream's last block begins and how it ends, found by
// inflating it with zlib block by block (Z_BLOCK stops after each block's
// end code, with the unused bits of the last byte in data_type).
struct LastBlock {
  uint64_t headerBit = 0;   // bit offset of its header (of BFINAL, the first bit)
  unsigned unusedBits = 0;  // padding bits in the stream's last byte after its end code
};

LastBlock FindLastBlock(const std::vector<uint8_t>& stream) {
  z_stream z;
  memset(&z, 0, sizeof z);
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) throw BuildError("cannot set up inflate");
  uint8_t sink[1 << 15];  // the output is not needed, only the block boundaries
  z.next_in = (Bytef*)stream.data();
  z.avail_in = (uInt)stream.size();
  LastBlock last;
  bool ended = false;
  while (!ended) {
    z.next_out = sink;
    z.avail_out = sizeof sink;
    const int status = inflate(&z, Z_BLOCK);
    if (status != Z_OK) break;           // Z_STREAM_END cannot come before the stop after the last block
    if (!(z.data_type & 128)) continue;  // the output filled up inside a block
    const uint64_t boundary = (stream.size() - z.avail_in) * 8 - (unsigned)(z.data_type & 7);
    if (z.data_type & 64) {  // the block that just ended had its final bit set
      last.unusedBits = (unsigned)(z.data_type & 7);
      ended = z.avail_in == 0;
      break;
    }
    last.headerBit = boundary;  // the next block begins here
  }
  inflateEnd(&z);
  if (!ended) throw BuildError("deflate produced a stream that does not inflate as one whole stream");
  return last;
}

}  // namespace

void LeaveStreamOpen(std::vector<uint8_t>& stream) {
  const LastBlock last = FindLastBlock(stream);
  stream[last.headerBit / 8] &= (uint8_t) ~(1u << (last.headerBit % 8));
  // The padding after the end code holds the next block's header: an empty
  // stored block (BFINAL 0, BTYPE 00) whose three bits take the padding and,
  // when fewer than three bits are free, one more byte; then its LEN and
  // NLEN from the byte boundary.
  if (last.unusedBits) stream.back() &= (uint8_t)((1u << (8 - last.unusedBits)) - 1);
  if (last.unusedBits < 3) stream.push_back(0);
  static const uint8_t kEmptyStored[] = {0x00, 0x00, 0xFF, 0xFF};
  stream.insert(stream.end(), kEmptyStored, kEmptyStored + sizeof kEmptyStored);
}

// builder/compress: a folder's files deflated in pieces on every core, in order.
//
// Deflate with libdeflate, one piece of a file at a time.
//
// libdeflate compresses a whole buffer at once, which is what makes its
// highest levels both small and fast, but it cannot stream. So that a large
// file needs no buffer of its own size, the builder cuts it into pieces of a
// fixed size and deflates each on its own; the pieces then make one deflate
// stream, as a ZIP entry needs:
//
//   - every piece but the last is left open: the final-block bit of its last
//     block is cleared, and an empty stored block (the bytes 00 00 FF FF
//     after a stored-block header, what zlib calls a sync flush) brings the
//     stream to a byte boundary, where the next piece's first block begins;
//   - the last piece ends the stream as libdeflate wrote it.
//
// A piece cannot refer back into the piece before it (its matches start
// afresh), which costs a few bytes per piece; pieces of a few MiB make that
// negligible.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

struct libdeflate_compressor;

// libdeflate's levels: 1 is the fastest, 12 the smallest.
enum : int { DEFLATE_LEVEL_MIN = 1, DEFLATE_LEVEL_MAX = 12 };

class PieceDeflater {
 public:
  explicit PieceDeflater(int level);
  ~PieceDeflater();
  PieceDeflater(const PieceDeflater&) = delete;
  PieceDeflater& operator=(const PieceDeflater&) = delete;

  // Deflates data into out. With limit > 0 the result must be shorter than
  // limit, else false is returned and out is left empty; with limit 0 it
  // always succeeds. A piece that is not the last (last false) is left open
  // for the next (see above).
  bool Deflate(const uint8_t* data, size_t length, bool last, size_t limit, std::vector<uint8_t>& out);

  // The most Deflate can write for length bytes of input.
  size_t Bound(size_t length);

 private:
  libdeflate_compressor* compressor_;
  std::vector<uint8_t> scratch_;
};

// Turns a complete raw deflate stream into one that another stream may
// follow: clears the final-block bit of its last block and appends the
// empty stored block that brings it to a byte boundary. Throws BuildError
// when stream is not one whole deflate stream.
void LeaveStreamOpen(std::vector<uint8_t>& stream);

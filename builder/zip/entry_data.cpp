/*
 * Checks one entry's data against its recorded size and CRC-32. Stored data (or an empty entry) is
 * checksummed directly, and deflated data is inflated raw into a 64 KiB buffer and checksummed as
 * it comes out.
 */
#include "zip/entry_data.h"

#include <string.h>
#include <zlib.h>

#include <algorithm>
#include <vector>

std::string EntryDataProblem(const uint8_t* data, const ZipEntry& e) {
  uint32_t crc = (uint32_t)crc32(0, nullptr, 0);
  uint64_t produced = 0;
  // zlib's counts are 32-bit: data of 4 GiB and more goes in by parts.
  const uint64_t kPart = 1u << 30;
  // Any entry with no compressed bytes takes this path whatever its method, so it passes only with
  // uncompressed size 0 and the empty CRC.
  if (e.method == ZIP_METHOD_STORED || e.compressedSize == 0) {
    for (uint64_t at = 0; at < e.compressedSize; at += kPart)
      crc = (uint32_t)crc32(crc, data + at, (uInt)std::min(kPart, e.compressedSize - at));
    produced = e.compressedSize;
  } else {
    z_stream z;
    memset(&z, 0, sizeof z);
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return "cannot be inflated (zlib set-up failed)";
    std::vector<uint8_t> out(1 << 16);
    z.next_in = (Bytef*)data;
    uint64_t unfed = e.compressedSize;
    int status;
    do {
      // Input is fed in parts of at most 1 GiB, each only once zlib has used up the last.
      if (z.avail_in == 0 && unfed > 0) {
        z.avail_in = (uInt)std::min(kPart, unfed);
        unfed -= z.avail_in;
      }
      z.next_out = out.data();
      z.avail_out = (uInt)out.size();
      status = inflate(&z, Z_NO_FLUSH);
      size_t n = out.size() - z.avail_out;
      crc = (uint32_t)crc32(crc, out.data(), (uInt)n);
      produced += n;
    } while (status == Z_OK && produced <= e.uncompressedSize);  // no more than it claims
    // Whole means the stream ended and every compressed byte was used; trailing bytes after the
    // stream end fail here.
    bool whole = status == Z_STREAM_END && z.avail_in == 0 && unfed == 0;
    inflateEnd(&z);
    if (produced > e.uncompressedSize) return "inflates to more than its size";
    if (!whole) return "does not inflate cleanly";
  }
  if (produced != e.uncompressedSize) return "has the wrong size";
  if (crc != e.crc) return "fails its CRC";
  return "";
}

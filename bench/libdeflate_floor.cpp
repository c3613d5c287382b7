// The inflate part of the end-to-end floor: libdeflate's time to inflate, in
// memory, the entries of an archive, read from a file that bench_e2e.sh
// writes: for each entry, its method (0 stored, 8 deflated), its packed and
// unpacked sizes (three little-endian 32-bit words) and its packed bytes.
// Stored entries count as a copy. Prints the median of RUNS passes over all
// entries, in seconds.
//
//   sorvex_bench_libdeflate_floor STREAMS_FILE [RUNS]
#include <libdeflate.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Entry {
  uint32_t method, packed, size;
  const uint8_t* data;
};

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s STREAMS_FILE [RUNS]\n", argv[0]);
    return 2;
  }
  int runs = argc > 2 ? atoi(argv[2]) : 5;
  std::ifstream in(argv[1], std::ios::binary);
  std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const uint8_t* p = (const uint8_t*)file.data();
  const uint8_t* end = p + file.size();
  std::vector<Entry> entries;
  uint32_t largest = 0;
  while (end - p >= 12) {
    Entry e = {Le32(p), Le32(p + 4), Le32(p + 8), p + 12};
    p += 12;
    if ((uint64_t)(end - p) < e.packed || (e.method != 0 && e.method != 8)) {
      fprintf(stderr, "%s: damaged streams file\n", argv[1]);
      return 1;
    }
    p += e.packed;
    entries.push_back(e);
    largest = std::max(largest, e.size);
  }
  std::vector<uint8_t> out(largest + 1);
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  std::vector<double> times;
  for (int run = 0; run < runs; run++) {
    auto start = std::chrono::steady_clock::now();
    for (const Entry& e : entries) {
      if (e.method == 0) {
        memcpy(out.data(), e.data, e.size);
        continue;
      }
      size_t got = 0;
      if (libdeflate_deflate_decompress(d, e.data, e.packed, out.data(), e.size, &got) != LIBDEFLATE_SUCCESS ||
          got != e.size) {
        fprintf(stderr, "%s: an entry does not inflate\n", argv[1]);
        return 1;
      }
    }
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  libdeflate_free_decompressor(d);
  std::sort(times.begin(), times.end());
  printf("%.4f\n", times[times.size() / 2]);
  return 0;
}

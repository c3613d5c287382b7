// Fuzz target: Inflate against zlib, and against itself.
//
// The input is a raw deflate stream, decoded four ways: by zlib (raw,
// windowBits -15), and by Inflate from memory with its fast paths, from
// memory without them, and from a file through the real input stream
// (2048-byte refills) and output stage (CRC-32, writes to /dev/null).
//   - Any stream that zlib decodes must decode to the same bytes, result 0.
//   - The three Inflate runs must agree on the result and on every byte
//     handed to the output stage, whatever the stream.
//   - Nothing may crash, hang or touch memory it does not own (ASan, UBSan).
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <zlib.h>

#include <climits>
#include <string>
#include <vector>

#include "codec/crc32.h"
#include "codec/inflate.h"
#include "platform/posix/posix_control.h"
#include "services/fatal.h"
#include "state/extract_state.h"

namespace {

struct Run {
  int result;
  std::string output;
};

std::vector<uint8_t> window(WINDOW_ALLOC), inputBuffer(INPUT_ALLOC), stage(CHUNK_ALLOC);

void Fresh() {
  ResetExtractState();
  memset(window.data(), 0, window.size());
  state.SlideWindow = window.data();
  state.inputBuffer = inputBuffer.data();
  state.OutputStage = stage.data();
  BuildCrc32Table();
}

Run FromMemory(const uint8_t* data, size_t size, bool fast) {
  Fresh();
  inflateFastMargin = fast ? FAST_MARGIN : INT32_MAX;
  // Deflate expands at most about 1032 times; the buffer is kept between
  // runs and grows when a longer input comes.
  static std::vector<uint8_t> out;
  if (out.size() < size * 1040 + 65536) out.resize(size * 1040 + 65536);
  state.inputPos = data;
  state.inputLeft = (int32_t)size;
  state.stagePos = out.data();
  state.memoryMode = TRUE;
  Run run;
  run.result = Inflate();
  run.output.assign((const char*)out.data(), state.stagePos - out.data());
  inflateFastMargin = FAST_MARGIN;
  return run;
}

// The CRC-32 of what the output stage received, through a file.
Run FromFile(const std::string& path, size_t size, uint32_t* crc) {
  Fresh();
  state.archiveFile = _lopen(path.c_str(), OF_READ);
  state.outputFile = _lcreat(PosixWindowsPath("/dev/null").c_str(), 0);
  if (state.archiveFile <= 0 || state.outputFile <= 0) abort();
  state.compressedLeft = (uint32_t)size;
  state.stagePos = state.OutputStage;
  state.crc = 0xFFFFFFFFu;
  Run run;
  run.result = Inflate();
  UpdateCrc32(state.OutputStage, (uint32_t)state.stageCount);
  *crc = ~state.crc;
  _lclose(state.archiveFile);
  _lclose(state.outputFile);
  return run;
}

bool Zlib(const uint8_t* data, size_t size, std::string* out) {
  z_stream z = {};
  if (inflateInit2(&z, -15) != Z_OK) abort();
  z.next_in = (Bytef*)data;
  z.avail_in = (uInt)size;
  int r;
  do {
    uint8_t buf[65536];
    z.next_out = buf;
    z.avail_out = sizeof buf;
    r = inflate(&z, Z_NO_FLUSH);
    out->append((const char*)buf, sizeof buf - z.avail_out);
  } while (r == Z_OK);
  inflateEnd(&z);
  return r == Z_STREAM_END;
}

void Fail(const char* what) {
  fprintf(stderr, "inflate_fuzz: %s\n", what);
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string path;
  if (path.empty()) {
    char name[] = "/tmp/sorvex-fuzz-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) abort();
    close(fd);
    path = name;
    atexit([] { unlink(path.c_str()); });
  }
  PosixResetPlatform();
  // Nothing may leave through the abort unwind: tables are freed by the
  // next run, a read error cannot happen, and memory runs out only when a
  // fault is injected. A jump back here would be a fault of its own.
  if (ARM_GUARD(state.abortGuard)) Fail("left through AbortExtraction");

  Run fast = FromMemory(data, size, true);
  Run careful = FromMemory(data, size, false);
  if (fast.result != careful.result) Fail("fast and careful results differ");
  if (fast.output != careful.output) Fail("fast and careful outputs differ");

  FILE* f = fopen(path.c_str(), "wb");
  if (!f || fwrite(data, 1, size, f) != size || fclose(f)) abort();
  uint32_t crc;
  Run file = FromFile(PosixWindowsPath(path), size, &crc);
  if (file.result != fast.result) Fail("file and memory results differ");
  if (crc != crc32(0, (const Bytef*)fast.output.data(), (uInt)fast.output.size()))
    Fail("file and memory outputs differ");
  ReleaseInflateTables();

  std::string expected;
  if (Zlib(data, size, &expected)) {
    if (fast.result != 0) Fail("zlib decodes a stream that Inflate refuses");
    if (fast.output != expected) Fail("zlib and Inflate outputs differ");
  }
  return 0;
}

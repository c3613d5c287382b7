// Inflate's throughput beside zlib's inflate() and libdeflate on the same raw
// deflate streams, in one run.
//
// The corpus is made when the program starts, from files every set-up
// machine has: the mingw-w64 headers concatenated (text) and Wine's PE DLLs
// concatenated (binary), about 4 MB each, compressed by zlib at levels 6 and
// 9; the DLLs once more as stored blocks (level 0) and the headers with
// fixed codes only (Z_FIXED). Every benchmark reports the uncompressed bytes
// per second.
//
//   ours_memory  Inflate from memory into memory (memoryMode, as the message
//                table is loaded): the decoder alone.
//   ours_file    Inflate through the real input stream (2048-byte chunks cut
//                from large reads of a file) and output stage (CRC-32, whole
//                blocks written to /dev/null through the platform layer):
//                an entry's path.
//   zlib         inflate() raw (windowBits -15) into one memory buffer.
//   libdeflate   libdeflate_deflate_decompress into one memory buffer.
//   ours_crc     UpdateCrc32 over the uncompressed bytes, in the 2048-byte
//                blocks of the output stage;
//   zlib_crc     zlib's crc32() over the same blocks.
//
// The program is built once per way of compiling the system code (see
// bench_inflate.cmake); zlib and libdeflate are the same in each.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <libdeflate.h>
#include <stdio.h>
#include <string.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "codec/crc32.h"
#include "codec/inflate.h"
#include "extract/input_stream.h"
#include "platform/posix/posix_control.h"
#include "state/extract_state.h"

namespace {

const size_t kCorpusBytes = 4 << 20;

struct Stream {
  std::string name;
  std::string data;    // uncompressed
  std::string packed;  // raw deflate
};

std::vector<std::string> SortedFiles(const std::string& folder, const std::string& suffix, bool recurse) {
  std::vector<std::string> out;
  DIR* d = opendir(folder.c_str());
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string path = folder + "/" + name;
    if (e->d_type == DT_DIR) {
      if (recurse) {
        std::vector<std::string> sub = SortedFiles(path, suffix, true);
        out.insert(out.end(), sub.begin(), sub.end());
      }
    } else if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
      out.push_back(path);
    }
  }
  closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

// The first kCorpusBytes of the files of the first folder that has any.
std::string Concatenate(const std::vector<std::string>& folders, const std::string& suffix, bool recurse) {
  for (const std::string& folder : folders) {
    std::string out;
    for (const std::string& path : SortedFiles(folder, suffix, recurse)) {
      std::ifstream in(path, std::ios::binary);
      std::stringstream s;
      s << in.rdbuf();
      out += s.str();
      if (out.size() >= kCorpusBytes) break;
    }
    if (!out.empty()) {
      if (out.size() > kCorpusBytes) out.resize(kCorpusBytes);
      return out;
    }
  }
  fprintf(stderr, "bench: no %s files in the expected folders\n", suffix.c_str());
  exit(1);
}

std::string Deflate(const std::string& data, int level, int strategy) {
  z_stream z = {};
  deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy);
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = (Bytef*)data.data();
  z.avail_in = (uInt)data.size();
  z.next_out = (Bytef*)&out[0];
  z.avail_out = (uInt)out.size();
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) abort();
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::vector<Stream>& Corpus() {
  static std::vector<Stream> corpus;
  if (corpus.empty()) {
    std::string text = Concatenate({"/usr/share/mingw-w64/include", "/usr/i686-w64-mingw32/include"}, ".h", true);
    std::string dlls = Concatenate(
        {"/usr/lib/i386-linux-gnu/wine/i386-windows", "/usr/lib/wine/i386-windows", "/usr/lib/i386-linux-gnu/wine"},
        ".dll", false);
    corpus = {
        {"text-l6", text, Deflate(text, 6, Z_DEFAULT_STRATEGY)},
        {"text-l9", text, Deflate(text, 9, Z_DEFAULT_STRATEGY)},
        {"dll-l6", dlls, Deflate(dlls, 6, Z_DEFAULT_STRATEGY)},
        {"dll-l9", dlls, Deflate(dlls, 9, Z_DEFAULT_STRATEGY)},
        {"dll-stored", dlls, Deflate(dlls, 0, Z_DEFAULT_STRATEGY)},
        {"text-fixed", text, Deflate(text, 6, Z_FIXED)},
    };
  }
  return corpus;
}

// ---- The contenders ------------------------------------------------------------

// Buffers of the state record, as start-up allocates them.
void PrepareState() {
  static std::vector<uint8_t> window(WINDOW_ALLOC), input(INPUT_ALLOC), stage(CHUNK_ALLOC);
  ResetExtractState();
  state.SlideWindow = window.data();
  state.inputBuffer = input.data();
  state.OutputStage = stage.data();
  BuildCrc32Table();
}

void Check(benchmark::State& st, bool ok) {
  if (!ok) st.SkipWithError("wrong output");
}

void OursMemory(benchmark::State& st, const Stream* s) {
  PrepareState();
  std::vector<uint8_t> out(s->data.size() + 65536);
  for (auto _ : st) {
    state.inputPos = (const BYTE*)s->packed.data();
    state.inputLeft = (int32_t)s->packed.size();
    state.compressedLeft = 0;
    state.stagePos = out.data();
    state.stageCount = 0;
    state.memoryMode = TRUE;
    int r = Inflate();
    benchmark::DoNotOptimize(r);
  }
  Check(st, memcmp(out.data(), s->data.data(), s->data.size()) == 0);
  st.SetBytesProcessed((int64_t)st.iterations() * (int64_t)s->data.size());
}

void OursFile(benchmark::State& st, const Stream* s) {
  PrepareState();
  PosixResetPlatform();
  std::string path = "/tmp/sorvex-bench-" + s->name + ".deflate";
  {
    std::ofstream f(path, std::ios::binary);
    f << s->packed;
  }
  std::string windowsPath = PosixWindowsPath(path);
  state.outputFile = _lcreat(PosixWindowsPath("/dev/null").c_str(), 0);
  uint32_t crc = 0;
  for (auto _ : st) {
    state.archiveFile = _lopen(windowsPath.c_str(), OF_READ);
    state.compressedLeft = (uint32_t)s->packed.size();
    BeginArchiveInput();
    BeginEntryInput();
    state.stagePos = state.OutputStage;
    state.stageCount = 0;
    state.memoryMode = FALSE;
    state.crc = 0xFFFFFFFFu;
    int r = Inflate();
    UpdateCrc32(state.OutputStage, (uint32_t)state.stageCount);  // the last block
    crc = ~state.crc;
    _lclose(state.archiveFile);
    benchmark::DoNotOptimize(r);
  }
  _lclose(state.outputFile);
  remove(path.c_str());
  Check(st, crc == crc32(0, (const Bytef*)s->data.data(), (uInt)s->data.size()));
  st.SetBytesProcessed((int64_t)st.iterations() * (int64_t)s->data.size());
}

void Zlib(benchmark::State& st, const Stream* s) {
  std::vector<uint8_t> out(s->data.size() + 65536);
  z_stream z = {};
  inflateInit2(&z, -15);
  for (auto _ : st) {
    inflateReset(&z);
    z.next_in = (Bytef*)s->packed.data();
    z.avail_in = (uInt)s->packed.size();
    z.next_out = out.data();
    z.avail_out = (uInt)out.size();
    int r = inflate(&z, Z_FINISH);
    benchmark::DoNotOptimize(r);
  }
  inflateEnd(&z);
  Check(st, memcmp(out.data(), s->data.data(), s->data.size()) == 0);
  st.SetBytesProcessed((int64_t)st.iterations() * (int64_t)s->data.size());
}

void Libdeflate(benchmark::State& st, const Stream* s) {
  std::vector<uint8_t> out(s->data.size());
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  for (auto _ : st) {
    size_t n = 0;
    int r = libdeflate_deflate_decompress(d, s->packed.data(), s->packed.size(), out.data(), out.size(), &n);
    benchmark::DoNotOptimize(r);
  }
  libdeflate_free_decompressor(d);
  Check(st, memcmp(out.data(), s->data.data(), s->data.size()) == 0);
  st.SetBytesProcessed((int64_t)st.iterations() * (int64_t)s->data.size());
}

// The CRC of the uncompressed bytes, a block at a time, by fn; checked
// against zlib's over the whole.
typedef uint32_t CrcOf(const uint8_t* data, size_t size);
void Crc(benchmark::State& st, const Stream* s, CrcOf* fn) {
  PrepareState();
  const uint8_t* data = (const uint8_t*)s->data.data();
  uint32_t crc = 0;
  for (auto _ : st) {
    crc = fn(data, s->data.size());
    benchmark::DoNotOptimize(crc);
  }
  Check(st, crc == crc32(0, data, (uInt)s->data.size()));
  st.SetBytesProcessed((int64_t)st.iterations() * (int64_t)s->data.size());
}
uint32_t OursCrcOf(const uint8_t* data, size_t size) {
  state.crc = 0xFFFFFFFFu;
  for (size_t at = 0; at < size; at += CHUNK_SIZE)
    UpdateCrc32(data + at, (uint32_t)std::min<size_t>(CHUNK_SIZE, size - at));
  return ~state.crc;
}
uint32_t ZlibCrcOf(const uint8_t* data, size_t size) {
  uLong crc = 0;
  for (size_t at = 0; at < size; at += CHUNK_SIZE)
    crc = crc32(crc, data + at, (uInt)std::min<size_t>(CHUNK_SIZE, size - at));
  return (uint32_t)crc;
}

}  // namespace

int main(int argc, char** argv) {
  for (const Stream& s : Corpus()) {
    // Names: codec/stream, so that the report can pair them up.
    benchmark::RegisterBenchmark(("ours_memory/" + s.name).c_str(), OursMemory, &s);
    benchmark::RegisterBenchmark(("ours_file/" + s.name).c_str(), OursFile, &s);
    benchmark::RegisterBenchmark(("zlib/" + s.name).c_str(), Zlib, &s);
    benchmark::RegisterBenchmark(("libdeflate/" + s.name).c_str(), Libdeflate, &s);
  }
  for (const Stream* s : {&Corpus()[0], &Corpus()[2]}) {  // text and DLLs
    std::string what = s->name.substr(0, s->name.find('-'));
    benchmark::RegisterBenchmark(("ours_crc/" + what).c_str(), Crc, s, OursCrcOf);
    benchmark::RegisterBenchmark(("zlib_crc/" + what).c_str(), Crc, s, ZlibCrcOf);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

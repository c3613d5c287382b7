// The small decoder that expands the stub's deflated code before it runs:
// it must decode what zlib writes, and refuse damage without touching memory
// outside its buffers (the sanitizers watch every case).
#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <vector>

#include "inflate_test_support.h"
#include "platform/win32/code_inflate.h"

namespace {

// Decodes into a buffer of exactly `room` bytes (heap, so that the
// sanitizer sees a write past it).
long Decode(const std::string& stream, size_t room, std::string* out = nullptr) {
  std::vector<uint8_t> in(stream.begin(), stream.end());
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[room ? room : 1]);
  long n = CodeInflate(in.data(), in.size(), buffer.get(), room);
  if (out && n >= 0) out->assign((const char*)buffer.get(), (size_t)n);
  return n;
}

TEST(CodeInflate, DecodesZlibStreamsOfEveryKind) {
  const std::string inputs[] = {"", "a", SampleText(70000, 1), SampleBinary(90000, 2), SampleRandom(20000, 3)};
  struct Kind {
    int level, strategy;
  } kinds[] = {{0, Z_DEFAULT_STRATEGY}, {1, Z_DEFAULT_STRATEGY},
               {9, Z_DEFAULT_STRATEGY}, {6, Z_FIXED},
               {6, Z_HUFFMAN_ONLY},     {6, Z_RLE},
               {9, Z_FILTERED}};
  for (const std::string& data : inputs) {
    for (const Kind& kind : kinds) {
      std::string stream = DeflateRaw(data, kind.level, kind.strategy), out;
      EXPECT_EQ(Decode(stream, data.size(), &out), (long)data.size()) << kind.level << "/" << kind.strategy;
      EXPECT_TRUE(out == data) << kind.level << "/" << kind.strategy << " size " << data.size();
      // Room to spare changes nothing: the stream says where it ends.
      EXPECT_EQ(Decode(stream, data.size() + 100), (long)data.size());
    }
  }
}

TEST(CodeInflate, RefusesDamagedStreams) {
  const std::string data = SampleText(5000, 4) + SampleBinary(5000, 5);
  const std::string stream = DeflateRaw(data, 9);
  // Every truncation, and output one byte too small.
  for (size_t n = 0; n < stream.size(); n++) EXPECT_EQ(Decode(stream.substr(0, n), data.size()), -1) << n;
  EXPECT_EQ(Decode(stream, data.size() - 1), -1);
  EXPECT_EQ(Decode(DeflateRaw(data, 0), data.size() - 1), -1);  // stored blocks too

  // Hand-made streams, each with one fault.
  const struct {
    const char* what;
    std::string stream;
  } faults[] = {
      {"stored length and complement disagree", std::string("\x01\x03\x00\xfc\xfe"
                                                            "abc",
                                                            8)},
      {"stored length beyond the input", std::string("\x01\x05\x00\xfa\xff"
                                                     "abc",
                                                     8)},
      {"block type 3", std::string("\x07\x00", 2)},
      {"last block never comes", std::string("\x00\x00\x00\xff\xff", 5)},
      {"a match before the start of the output", DeflateRaw(data.substr(100, 500), 9, Z_DEFAULT_STRATEGY, data)},
  };
  for (const auto& fault : faults) EXPECT_EQ(Decode(fault.stream, 100000), -1) << fault.what;
}

TEST(CodeInflate, FlippedBitsNeverReachOutsideTheBuffers) {
  const std::string data = SampleText(3000, 6) + SampleBinary(3000, 7);
  for (int level : {0, 6}) {
    for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED}) {
      const std::string stream = DeflateRaw(data, level, strategy);
      for (size_t bit = 0; bit < stream.size() * 8; bit += 7) {
        std::string damaged = stream;
        damaged[bit / 8] ^= (char)(1 << bit % 8);
        long n = Decode(damaged, data.size());
        EXPECT_LE(n, (long)data.size());
      }
    }
  }
}

TEST(CodeInflate, ChecksumIsAdler32) {
  for (const std::string& data :
       {std::string(), std::string("a"), SampleBinary(100000, 8), std::string(6000, '\xff')}) {
    uint32_t expected = (uint32_t)adler32(adler32(0, nullptr, 0), (const Bytef*)data.data(), (uInt)data.size());
    EXPECT_EQ(CodeChecksum((const uint8_t*)data.data(), data.size()), expected) << data.size();
  }
}

}  // namespace

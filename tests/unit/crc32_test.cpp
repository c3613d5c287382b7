#include <string.h>
#include <zlib.h>

#include "codec/crc32.h"
#include "test_support.h"

namespace {

class Crc32Test : public SfxTest {
 protected:
  void SetUp() override {
    SfxTest::SetUp();
    BuildCrc32Table();
  }
  // Runs check once with the tables and, where this host has it, once with
  // carry-less multiplication; leaves the choice as BuildCrc32Table made it.
  template <class Check>
  void ForEachMethod(Check check) {
#ifdef CRC32_HAS_CLMUL
    bool available = crc32Clmul;
    for (bool clmul : {false, true}) {
      if (clmul && !available) {
        NoteNotRun("the carry-less-multiplication path", "this processor lacks PCLMULQDQ and SSE4.1");
        continue;
      }
      crc32Clmul = clmul;
      SCOPED_TRACE(clmul ? "carry-less multiplication" : "tables");
      check();
    }
    crc32Clmul = available;
#else
    check();
    NoteNotRun("the carry-less-multiplication path", "this build has none (x86 only)");
#endif
  }
  uint32_t Crc(const std::vector<std::string>& pieces) {
    state.crc = 0xFFFFFFFF;
    for (const std::string& p : pieces) UpdateCrc32((const uint8_t*)p.data(), (uint32_t)p.size());
    return state.crc ^ 0xFFFFFFFF;
  }
};

TEST_F(Crc32Test, TableHasTheStandardEntries) {
  EXPECT_EQ(state.Crc32Table[0], 0u);
  EXPECT_EQ(state.Crc32Table[1], 0x77073096u);
  EXPECT_EQ(state.Crc32Table[128], 0xEDB88320u);
  EXPECT_EQ(state.Crc32Table[255], 0x2D02EF8Du);
}

#ifdef CRC32_HAS_CLMUL
// BuildCrc32Table asks the processor whether it can multiply without carries;
// the compiler's run-time check is the second opinion.
TEST_F(Crc32Test, CarryLessMultiplicationIsChosenByTheProcessor) {
  EXPECT_EQ(crc32Clmul, __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1"));
}
#endif

TEST_F(Crc32Test, CheckValues) {
  struct Case {
    const char* data;
    uint32_t crc;
  } cases[] = {{"", 0}, {"123456789", 0xCBF43926u}, {"abc", 0x352441C2u}};
  for (const Case& c : cases) EXPECT_EQ(Crc({c.data}), c.crc) << c.data;
}

TEST_F(Crc32Test, SplitUpdatesEqualOneUpdate) {
  std::string data;
  for (int i = 0; i < 5000; i++) data += char(i * 31 + (i >> 7));
  uint32_t whole = Crc({data});
  EXPECT_EQ(Crc({data.substr(0, 1), data.substr(1, 2047), data.substr(2048)}), whole);
  EXPECT_EQ(Crc({data.substr(0, 4999), "", data.substr(4999)}), whole);
}

// The eight-byte steps and the byte tail agree with a bit-by-bit CRC for
// every length and every alignment of the data.
TEST_F(Crc32Test, EveryLengthAndAlignmentMatchesBitwise) {
  std::string data;
  for (int i = 0; i < 64; i++) data += char(i * 151 + 17);
  for (size_t start = 0; start < 8; start++) {
    for (size_t length = 0; start + length <= data.size(); length++) {
      uint32_t reference = 0xFFFFFFFFu;  // the register, not yet complemented
      for (size_t i = start; i < start + length; i++) {
        reference ^= (uint8_t)data[i];
        for (int k = 0; k < 8; k++) reference = (reference >> 1) ^ (0xEDB88320u & (0u - (reference & 1)));
      }
      state.crc = 0xFFFFFFFFu;
      UpdateCrc32((const uint8_t*)data.data() + start, (uint32_t)length);  // unaligned too
      EXPECT_EQ(state.crc, reference) << start << " " << length;
    }
  }
}

// Blocks of 2048 bytes and more run in lanes that are joined at the end of
// each block, or (on hosts that have it) runs of 64 bytes and more fold by
// carry-less multiplication: every length around the block sizes and
// around 64, at every alignment, and cut into uneven calls so that blocks
// start from any register, gives what zlib gives.
TEST_F(Crc32Test, LongDataMatchesZlibAtEveryLengthAndAlignment) {
  ForEachMethod([&] {
    std::string data;
    uint32_t seed = 12345;
    for (int i = 0; i < 3 * 2048 + 64; i++) {
      seed = seed * 1103515245u + 12345u;
      data += char(seed >> 23);
    }
    const uint8_t* bytes = (const uint8_t*)data.data();
    for (size_t start = 0; start < 8; start++) {
      for (size_t length = 40; length <= 200; length++) {
        state.crc = 0xFFFFFFFFu;
        UpdateCrc32(bytes + start, (uint32_t)length);
        EXPECT_EQ(state.crc ^ 0xFFFFFFFFu, crc32(0, bytes + start, (uInt)length)) << start << " " << length;
      }
      for (size_t block = 1; block <= 3; block++) {
        for (size_t length = block * 2048 - 9; length <= block * 2048 + 9; length++) {
          state.crc = 0xFFFFFFFFu;
          UpdateCrc32(bytes + start, (uint32_t)length);
          EXPECT_EQ(state.crc ^ 0xFFFFFFFFu, crc32(0, bytes + start, (uInt)length)) << start << " " << length;
        }
      }
    }
    struct Cut {
      size_t first, second;  // the rest of the data is the third call
    } cuts[] = {{1, 2048}, {7, 4096}, {2048, 2048}, {2049, 2047}, {0, 4103}, {5, 3}};
    uint32_t whole = (uint32_t)crc32(0, bytes, (uInt)data.size());
    for (const Cut& c : cuts)
      EXPECT_EQ(Crc({data.substr(0, c.first), data.substr(c.first, c.second), data.substr(c.first + c.second)}), whole)
          << c.first << " " << c.second;
  });
}

TEST_F(Crc32Test, EmptyUpdateLeavesRegister) {
  state.crc = 0x12345678;
  UpdateCrc32(nullptr, 0);
  EXPECT_EQ(state.crc, 0x12345678u);
}

}  // namespace

#include <string.h>

#include "codec/crc32.h"
#include "test_support.h"

namespace {

class Crc32Test : public SfxTest {
 protected:
  void SetUp() override {
    SfxTest::SetUp();
    BuildCrc32Table();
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

TEST_F(Crc32Test, EmptyUpdateLeavesRegister) {
  state.crc = 0x12345678;
  UpdateCrc32(nullptr, 0);
  EXPECT_EQ(state.crc, 0x12345678u);
}

}  // namespace

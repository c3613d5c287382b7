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

TEST_F(Crc32Test, EmptyUpdateLeavesRegister) {
  state.crc = 0x12345678;
  UpdateCrc32(nullptr, 0);
  EXPECT_EQ(state.crc, 0x12345678u);
}

}  // namespace

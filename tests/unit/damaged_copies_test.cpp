// The damaged copies themselves: every prefix and every one-bit change, each
// exactly as long as it says, so that a read one byte past its end is caught.
#include "damaged_copies.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SORVEX_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define SORVEX_ASAN 1
#endif

TEST(DamagedCopiesTest, EveryPrefixAndEveryBitOnce) {
  const std::string whole("\x01\xF0\x7E", 3);
  std::vector<std::string> cuts, flips;
  ForEachDamagedCopy(whole, [&](std::string_view copy, Damage what) {
    if (what.cut) {
      EXPECT_EQ(what.at, cuts.size());
      cuts.emplace_back(copy);
    } else {
      EXPECT_EQ(what.at, flips.size());
      flips.emplace_back(copy);
    }
  });
  EXPECT_EQ(cuts, (std::vector<std::string>{"", "\x01", "\x01\xF0"}));
  ASSERT_EQ(flips.size(), 24u);
  EXPECT_EQ(flips[0], std::string("\x00\xF0\x7E", 3));
  EXPECT_EQ(flips[12], std::string("\x01\xE0\x7E", 3));
  EXPECT_EQ(flips[23], std::string("\x01\xF0\xFE", 3));
}

// A read of the byte after a copy, cut or flipped, is a heap-buffer overflow
// that ends the process; within a std::string it would read the terminator.
TEST(DamagedCopiesTest, AReadPastTheEndIsCaught) {
#ifdef SORVEX_ASAN
  int checked = 0;
  ForEachDamagedCopy("abcd", [&](std::string_view copy, Damage what) {
    if ((what.cut && what.at == 2) || (!what.cut && what.at == 9)) {
      EXPECT_DEATH((void)*(volatile const char*)(copy.data() + copy.size()), "heap-buffer-overflow") << what.Text();
      checked++;
    }
  });
  EXPECT_EQ(checked, 2);
#else
  FAIL() << "built without AddressSanitizer (SORVEX_SANITIZE=OFF): no test can see a read past a copy";
#endif
}

}  // namespace

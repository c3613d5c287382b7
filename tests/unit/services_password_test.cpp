// The password and the cipher keys leave no trace: every block freed while
// they are released is looked at through the native allocator's free hook.
#include <string.h>

#include <string>
#include <vector>

#include "codec/crc32.h"
#include "codec/zip_crypto.h"
#include "services/password.h"
#include "startup/startup.h"
#include "test_support.h"

namespace {

class PasswordTest : public SfxTest {
 protected:
  void SetUp() override {
    SfxTest::SetUp();
    BuildCrc32Table();
    PosixSetFreeHook([this](const BYTE* block, size_t size) { freed_.emplace_back((const char*)block, size); });
  }

  // Whether any block freed so far still holds text.
  bool FreedMemoryHolds(const std::string& text) const {
    for (const std::string& block : freed_)
      if (block.find(text) != std::string::npos) return true;
    return false;
  }

  bool KeysWiped() const { return state.zipKeys.k0 == 0 && state.zipKeys.k1 == 0 && state.zipKeys.k2 == 0; }

  std::vector<std::string> freed_;
};

TEST_F(PasswordTest, ReleaseWipesTheBlockAndTheKeys) {
  ASSERT_TRUE(StorePassword("s3cret-phrase", 13));
  EXPECT_STREQ(state.password, "s3cret-phrase");
  InitKeys(state.password);
  ASSERT_FALSE(KeysWiped());
  ReleasePassword();
  EXPECT_EQ(state.password, nullptr);
  ASSERT_EQ(freed_.size(), 1u);
  EXPECT_FALSE(FreedMemoryHolds("s3cret"));
  EXPECT_TRUE(KeysWiped());
}

TEST_F(PasswordTest, ANewPasswordWipesTheOldOne) {
  ASSERT_TRUE(StorePassword("first-one", 9));
  ASSERT_TRUE(StorePassword("second", 6));
  EXPECT_STREQ(state.password, "second");
  EXPECT_FALSE(FreedMemoryHolds("first-one"));
  ReleasePassword();
  EXPECT_FALSE(FreedMemoryHolds("second"));
}

TEST_F(PasswordTest, TheEndOfTheProgramReleasesIt) {
  ASSERT_TRUE(StorePassword("at-the-end", 10));
  InitKeys(state.password);
  // The clean-up frees the start-up buffers too: give it real blocks.
  state.captionText = (char*)GlobalAlloc(GPTR, CAPTION_SIZE);
  state.infoText = (char*)GlobalAlloc(GPTR, INFO_SIZE);
  state.messageText = (char*)GlobalAlloc(GPTR, MESSAGE_SIZE);
  ReleaseStartupState();
  EXPECT_EQ(state.password, nullptr);
  EXPECT_FALSE(FreedMemoryHolds("at-the-end"));
  EXPECT_TRUE(KeysWiped());
}

TEST_F(PasswordTest, NoBlockKeepsNoPassword) {
  ASSERT_TRUE(StorePassword("old", 3));
  PosixInjectFault(PosixCall::Alloc, 1);
  EXPECT_FALSE(StorePassword("new", 3));
  EXPECT_EQ(state.password, nullptr);
  EXPECT_FALSE(FreedMemoryHolds("old"));
}

}  // namespace

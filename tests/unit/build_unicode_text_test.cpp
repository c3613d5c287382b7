// sorvex-build's text conversions: UTF-8 to UTF-16 and back, and quoting
// for messages.
#include <gtest/gtest.h>

#include <string>

#include "pe/unicode_text.h"

namespace {

TEST(UnicodeTextTest, Utf8RoundTripsThroughUtf16) {
  const struct {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"", u""},
      {"plain", u"plain"},
      {"\xc2\x80\xdf\xbf", u"\u0080\u07ff"},                          // two-byte limits
      {"\xe0\xa0\x80\xef\xbf\xbf", u"\u0800\uffff"},                  // three-byte limits
      {"\xee\x80\x80", u"\ue000"},                                    // just past the surrogates
      {"\xf0\x90\x80\x80\xf4\x8f\xbf\xbf", u"\U00010000\U0010ffff"},  // four-byte limits
  };
  for (const auto& c : cases) {
    std::u16string wide;
    std::string problem;
    EXPECT_TRUE(Utf8ToUtf16(c.utf8, &wide, &problem)) << problem;
    EXPECT_EQ(wide, c.utf16);
    EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
    EXPECT_EQ(Utf16FromBytes((const uint8_t*)Utf16Bytes(c.utf16).data(), c.utf16.size()), c.utf16);
  }
  EXPECT_EQ(Utf16Bytes(u"A\u20ac"), std::string("A\0\xac\x20", 4));
  // A lone surrogate from a file shows as U+FFFD.
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, (char16_t)0xD800) + u"x"), "\xef\xbf\xbdx");
  EXPECT_EQ(Utf16ToUtf8(u"x" + std::u16string(1, (char16_t)0xDC00)), "x\xef\xbf\xbd");
}

TEST(UnicodeTextTest, QuotingKeepsTextAndEscapesTheRest) {
  const struct {
    std::string text, quoted;
  } cases[] = {
      {"", "\"\""},
      {"Caf\xc3\xa9 \xf0\x9f\x98\x80", "\"Caf\xc3\xa9 \xf0\x9f\x98\x80\""},
      {"a\"b\\c", "\"a\\x22b\\x5cc\""},
      {"tab\tnl\n\x7f", "\"tab\\x09nl\\x0a\\x7f\""},
      {"\xff\xc3", "\"\\xff\\xc3\""},
      {"\xed\xa0\x80", "\"\\xed\\xa0\\x80\""},
  };
  for (const auto& c : cases) EXPECT_EQ(QuotedUtf8(c.text), c.quoted);
}

}  // namespace

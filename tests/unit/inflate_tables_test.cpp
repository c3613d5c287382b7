// The table builder, the table lookup and the bit input.
#include <random>

#include "codec/inflate.h"
#include "inflate_test_support.h"
#include "services/fatal.h"

namespace {

class HuftTest : public InflateTest {
 protected:
  // Builds a table of only simple symbols.
  int Build(const std::vector<uint16_t>& lengths, int width, HuftEntry** root, int* used) {
    *used = width;
    return BuildHuftTable(lengths.data(), (unsigned)lengths.size(), (unsigned)lengths.size(), nullptr, nullptr, root,
                          used);
  }
  // Points the bit input at bytes in memory.
  void FeedBits(const std::string& bytes) {
    feed_ = bytes + std::string(8, '\0');
    state.inputPos = (const BYTE*)feed_.data();
    state.inputLeft = (int32_t)feed_.size();
    state.bitBuf = 0;
    state.bitCount = 0;
  }
  std::string feed_;
};

void ExpectEntry(const HuftEntry& e, int op, int bits, int value) {
  EXPECT_EQ(e.op, op);
  EXPECT_EQ(e.bits, bits);
  EXPECT_EQ(e.value, value);
}

TEST_F(HuftTest, AllZeroLengthsGiveNoTableAndAllocateNothing) {
  HuftEntry* root = (HuftEntry*)1;
  int width;
  int allocs = PosixCallCount(PosixCall::Alloc);
  EXPECT_EQ(Build(std::vector<uint16_t>(19, 0), 7, &root, &width), 0);
  EXPECT_EQ(root, nullptr);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(PosixCallCount(PosixCall::Alloc), allocs);
  FreeHuftTable(nullptr);  // returns at once
}

TEST_F(HuftTest, SingleOneBitCodeIsCompleteAndItsFillerRepeatsTheSymbol) {
  HuftEntry* root;
  int width;
  EXPECT_EQ(Build({0, 0, 1, 0}, 7, &root, &width), 0);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(width, 1);
  ExpectEntry(root[0], HUFT_LITERAL, 1, 2);
  ExpectEntry(root[1], HUFT_INVALID, 1, 2);
  EXPECT_EQ(HuftNext(&root[-1]), nullptr);  // one block in the chain
  FreeHuftTable(root);
}

TEST_F(HuftTest, OverSubscribedLengthsAllocateNothing) {
  HuftEntry* root;
  int width;
  int allocs = PosixCallCount(PosixCall::Alloc);
  EXPECT_EQ(Build({1, 1, 1}, 7, &root, &width), 2);
  EXPECT_EQ(Build({2, 2, 2, 2, 3}, 7, &root, &width), 2);
  EXPECT_EQ(PosixCallCount(PosixCall::Alloc), allocs);
}

TEST_F(HuftTest, LongCodesGoToANarrowSubTableLinkedFromTheRoot) {
  HuftEntry* root;
  int width;
  ASSERT_EQ(Build({1, 2, 3, 3}, 2, &root, &width), 0);
  EXPECT_EQ(width, 2);
  ExpectEntry(root[0], HUFT_LITERAL, 1, 0);
  ExpectEntry(root[2], HUFT_LITERAL, 1, 0);
  ExpectEntry(root[1], HUFT_LITERAL, 2, 1);
  EXPECT_EQ(root[3].op, HUFT_LITERAL + 1);
  EXPECT_EQ(root[3].bits, 2);
  const HuftEntry* sub = HuftNext(&root[3]);
  ExpectEntry(sub[0], HUFT_LITERAL, 1, 2);
  ExpectEntry(sub[1], HUFT_LITERAL, 1, 3);
  // The chain: the root's link slot leads to the sub-table, whose ends it.
  EXPECT_EQ(HuftNext(&root[-1]), sub);
  EXPECT_EQ(HuftNext(&sub[-1]), nullptr);
  FreeHuftTable(root);
}

// A link reaches any table at an address that fits 48 bits (on 64-bit
// builds it shares the slot with value); a table beyond that cannot be
// linked, and the slot then links nothing.
TEST_F(HuftTest, ALinkReachesItsTableOrSaysItCannot) {
  HuftEntry slots[4] = {};
  slots[0].op = HUFT_LITERAL + 2;
  slots[0].bits = 9;
  EXPECT_TRUE(SetHuftNext(&slots[0], &slots[3]));
  EXPECT_EQ(HuftNext(&slots[0]), &slots[3]);
  EXPECT_EQ(slots[0].op, HUFT_LITERAL + 2);  // op and bits are left alone
  EXPECT_EQ(slots[0].bits, 9);
  EXPECT_TRUE(SetHuftNext(&slots[3], &slots[1]));
  EXPECT_EQ(HuftNext(&slots[3]), &slots[1]);
  EXPECT_TRUE(SetHuftNext(&slots[0], nullptr));
  EXPECT_EQ(HuftNext(&slots[0]), nullptr);
#if UINTPTR_MAX > 0xFFFFFFFFu
  HuftEntry* far = reinterpret_cast<HuftEntry*>(reinterpret_cast<uintptr_t>(&slots[0]) | (uintptr_t(1) << 48));
  EXPECT_FALSE(SetHuftNext(&slots[0], far));
  EXPECT_EQ(HuftNext(&slots[0]), nullptr);
#endif
}

TEST_F(HuftTest, FixedDistanceCodeIsIncompleteWithTwoInvalidPatterns) {
  std::vector<uint16_t> lengths(30, 5);
  HuftEntry* root;
  int width = 5;
  ASSERT_EQ(BuildHuftTable(lengths.data(), 30, 0, DistanceBase, DistanceExtra, &root, &width), 1);
  EXPECT_EQ(width, 5);
  for (unsigned v = 0; v < 32; v++) {
    unsigned index = 0;  // the 5-bit code v, reversed
    for (int b = 0; b < 5; b++) index |= ((v >> b) & 1) << (4 - b);
    if (v >= 30) {
      EXPECT_EQ(root[index].op, HUFT_INVALID) << v;
    } else {
      ExpectEntry(root[index], DistanceExtra[v], 5, DistanceBase[v]);
    }
  }
  EXPECT_EQ(root[15].op, HUFT_INVALID);
  EXPECT_EQ(root[31].op, HUFT_INVALID);
  FreeHuftTable(root);
}

TEST_F(HuftTest, RequestedWidthIsClampedToTheCodeLengths) {
  HuftEntry* root;
  int width;
  EXPECT_EQ(Build({2, 2, 2, 2}, 1, &root, &width), 0);
  EXPECT_EQ(width, 2);
  FreeHuftTable(root);
  EXPECT_EQ(Build({1, 2, 3, 3}, 9, &root, &width), 0);
  EXPECT_EQ(width, 3);
  FreeHuftTable(root);
}

// Every symbol of random codes, complete or not, written as its canonical
// code, decodes through DecodeEntry to itself with exactly its bits
// consumed; the patterns no code takes decode as invalid.
TEST_F(HuftTest, RandomCodesDecodeEverySymbolThroughAllLevels) {
  std::mt19937 rng(7);
  for (int round = 0; round < 300; round++) {
    unsigned n = 2 + rng() % 287;
    int maxLen = 1 + (int)(rng() % 15);
    std::vector<int> lengths(n);
    // Kraft-bounded random lengths: fill while room is left.
    uint32_t room = 1u << 15;
    for (unsigned i = 0; i < n; i++) {
      int L = 1 + (int)(rng() % maxLen);
      if (rng() % 4 == 0 || (1u << (15 - L)) > room) continue;
      lengths[i] = L;
      room -= 1u << (15 - L);
    }
    std::vector<uint16_t> l16(lengths.begin(), lengths.end());
    HuftEntry* root;
    int width = 1 + (int)(rng() % 10);
    unsigned s = (unsigned)(rng() % (n + 1));
    std::vector<uint16_t> bases(n), extras(n);
    for (unsigned i = 0; i < n; i++) {
      bases[i] = (uint16_t)(1000 + i);
      extras[i] = (uint16_t)(i % 14);
    }
    int r = BuildHuftTable(l16.data(), n, s, bases.data(), extras.data(), &root, &width);
    bool empty = room == (1u << 15);
    if (empty) {
      EXPECT_EQ(r, 0);
      EXPECT_EQ(root, nullptr);
      continue;
    }
    int longest = *std::max_element(lengths.begin(), lengths.end());
    EXPECT_EQ(r, room == 0 || longest == 1 ? 0 : 1) << round;
    std::vector<uint32_t> codes = CanonicalCodes(lengths);
    for (unsigned v = 0; v < n; v++) {
      if (!lengths[v]) continue;
      DeflateWriter w;
      w.Code(codes[v], lengths[v]);
      w.Bits(0x2A5, 10);  // what follows must stay pending
      FeedBits(w.Bytes());
      const HuftEntry* e = DecodeEntry(root, (unsigned)width);
      ASSERT_NE(e, nullptr) << round << " symbol " << v;
      if (v < s) {
        EXPECT_EQ(e->op, v < 256 ? HUFT_LITERAL : HUFT_END_OF_BLOCK);
        EXPECT_EQ(e->value, v);
      } else {
        EXPECT_EQ(e->op, (v - s) % 14);
        EXPECT_EQ(e->value, 1000 + v - s);
      }
      EXPECT_EQ(ReadBits(10), 0x2A5u) << round << " symbol " << v;
    }
    FreeHuftTable(root);
  }
}

TEST_F(HuftTest, NeedBitsFetchesOnlyTheWholeBytesItNeeds) {
  FeedBits("\xAB\xCD\xEF");
  NeedBits(3);
  EXPECT_EQ(state.bitCount, 8);
  DropBits(5);  // 3 pending
  int32_t before = state.inputLeft;
  NeedBits(16);
  EXPECT_EQ(state.bitCount, 19);
  EXPECT_EQ(before - state.inputLeft, 2);
  EXPECT_EQ(state.bitBuf, (0xABu >> 5) | (0xCDu << 3) | (0xEFu << 11));
  NeedBits(16);  // enough pending: nothing fetched
  EXPECT_EQ(before - state.inputLeft, 2);
  EXPECT_EQ(ReadBits(4), 0xABu >> 5 | ((0xCDu & 1) << 3));
}

TEST_F(HuftTest, FetchesPastTheEndAreZerosThatMayBeLookedAtButNotConsumed) {
  state.inputPos = (const BYTE*)"\xFF";
  state.inputLeft = 1;
  state.compressedLeft = 0;
  NeedBits(16);
  EXPECT_EQ(state.bitBuf, 0xFFu);
  EXPECT_EQ(state.phantomBytes, 1);
  DropBits(8);
  EXPECT_FALSE(ReadPastEnd());
  DropBits(1);
  EXPECT_TRUE(ReadPastEnd());
  NeedBits(16);  // more zeros do not hide it
  EXPECT_TRUE(ReadPastEnd());
}

// A failed table allocation frees what the build has linked so far, shows
// "not enough memory" and leaves through the guard (the leak check of the
// sanitizer build sees any block left behind).
TEST_F(HuftTest, OutOfMemoryFreesTheChainAndIsFatal) {
  for (int nth = 1; nth <= 2; nth++) {
    PosixResetBoxes();
    PosixInjectFault(PosixCall::Alloc, nth);
    HuftEntry* root = nullptr;
    static const uint16_t kLengths[4] = {1, 2, 3, 3};  // two blocks
    GuardResult g = RunUnderStartupGuard([&] {
      int width = 2;
      BuildHuftTable(kLengths, 4, 4, nullptr, nullptr, &root, &width);
    });
    EXPECT_TRUE(g.aborted) << nth;
    EXPECT_EQ(g.code, 2);
    ASSERT_EQ(PosixTranscript().size(), 1u);
    EXPECT_EQ(PosixTranscript()[0].text, "not enough memory");
    EXPECT_EQ(PosixTranscript()[0].type, (UINT)(MB_ICONERROR | MB_OK));
    EXPECT_EQ(root, nullptr);
  }
}

}  // namespace

// The fast paths against byte-by-byte decoding: same results, same bytes,
// same reads of the archive file at the same moments; and the end of the
// data, the window between runs, and running out of memory mid-stream.
#include <zlib.h>

#include <climits>

#include "codec/inflate.h"
#include "extract/input_stream.h"
#include "inflate_test_support.h"

namespace {

void ExpectSameRun(const InflateRun& fast, const InflateRun& careful, const std::string& what) {
  EXPECT_EQ(fast.result, careful.result) << what;
  EXPECT_EQ(fast.aborted, careful.aborted) << what;
  EXPECT_TRUE(fast.output == careful.output) << what;
  EXPECT_EQ(fast.readSizes, careful.readSizes) << what;
  EXPECT_EQ(fast.writeSizes, careful.writeSizes) << what;
  EXPECT_EQ(fast.compressedLeft, careful.compressedLeft) << what;
}

class InflateFastPathTest : public InflateTest {
 protected:
  // Runs fn once with the fast paths and once with them turned off. Where
  // the build chooses the match copy by the processor (the 32-bit paths),
  // the fast paths run once with word copies and, where the processor has
  // SSE2, once with vector copies, and the two runs must agree; a copy not
  // run is said on the output.
  template <class Fn>
  std::pair<InflateRun, InflateRun> BothWays(Fn fn) {
    inflateFastMargin = FAST_MARGIN;
#ifdef INFLATE_CHOOSES_COPIES
    inflateVectorCopies = 0;
    InflateRun fast = fn();
    if (__builtin_cpu_supports("sse2")) {
      inflateVectorCopies = 1;
      InflateRun vectors = fn();
      ExpectSameRun(vectors, fast, "vector copies beside word copies");
      fast = vectors;
    } else {
      NoteNotRun("the vector match copies", "this processor has no SSE2");
    }
    inflateVectorCopies = -1;
#else
    InflateRun fast = fn();
#endif
    inflateFastMargin = INT32_MAX;
    InflateRun careful = fn();
    inflateFastMargin = FAST_MARGIN;
    return {fast, careful};
  }
};

#ifdef INFLATE_CHOOSES_COPIES
// The first block of codes asks the processor, once, which copy to take.
TEST_F(InflateFastPathTest, TheMatchCopyIsChosenByTheProcessor) {
  inflateVectorCopies = -1;
  InflateRun run = FromMemory(DeflateRaw(SampleText(5000, 41), 6));
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(inflateVectorCopies, __builtin_cpu_supports("sse2") ? 1 : 0);
}
#endif

// Streams whose symbols straddle every chunk boundary in every way: many
// block kinds, a few hundred KB each.
std::vector<std::string> MixedStreams() {
  std::string text = SampleText(120000, 11), binary = SampleBinary(120000, 12);
  return {DeflateRaw(text, 9),
          DeflateRaw(binary, 6),
          DeflateRaw(binary, 1, Z_FIXED),
          DeflateRaw(text, 6, Z_HUFFMAN_ONLY),
          DeflateRaw(binary, 6, Z_RLE),
          DeflateRaw(SampleRandom(30000, 13) + text, 0)};
}

TEST_F(InflateFastPathTest, ReadsAndWritesComeInTheSameOrderAsByteByByte) {
  int n = 0;
  for (const std::string& stream : MixedStreams()) {
    std::string what = "stream " + std::to_string(n++);
    auto [fast, careful] = BothWays([&] { return FromFile(stream); });
    EXPECT_EQ(fast.result, 0) << what;
    ExpectSameRun(fast, careful, what);
    // Junk behind the stream: whether the last look-ahead reads another
    // chunk must not depend on the path.
    for (size_t junk : {1, 2, 3, 2047, 2048, 5000}) {
      auto [f, c] = BothWays([&] { return FromFile(stream, std::string(junk, '\x5A')); });
      ExpectSameRun(f, c, what + " junk " + std::to_string(junk));
    }
  }
}

// A chunk that is missing (its read-ahead came back short just before it)
// ends the run at the k-th refill; what has been written by then shows
// where the refill fell between the hand-overs.
TEST_F(InflateFastPathTest, AFailedRefillStopsBothPathsAtTheSameOutput) {
  std::string stream = DeflateRaw(SampleBinary(400000, 14), 6);
  int chunks = (int)(stream.size() + 2047) / 2048;
  ASSERT_GT(chunks, 2 * READ_AHEAD_SIZE / 2048);  // the faults fall into several reads
  for (int k = 1; k <= chunks; k += 3) {
    auto [fast, careful] = BothWays([&] {
      FailChunk(k);
      InflateRun run = FromFile(stream);
      PosixClearFaults();
      return run;
    });
    EXPECT_TRUE(fast.aborted) << k;
    ExpectSameRun(fast, careful, "read " + std::to_string(k));
  }
}

// Every stream cut short: never a hang, never a read beyond the input,
// and a non-zero result; both paths agree.
TEST_F(InflateFastPathTest, StreamsCutShortEndWithANonZeroResult) {
  std::string data = SampleText(6000, 15) + SampleBinary(3000, 16);
  for (std::string stream : {DeflateRaw(data, 6), DeflateRaw(data, 6, Z_FIXED), DeflateRaw(data.substr(0, 3000), 0)}) {
    // Every cut near the ends, every seventh in between.
    for (size_t cut = 0; cut < stream.size(); cut += cut < 300 || cut + 300 > stream.size() ? 1 : 7) {
      std::string part = stream.substr(0, cut);
      auto [fast, careful] = BothWays([&] { return FromMemory(part); });
      EXPECT_NE(fast.result, 0) << cut;
      ExpectSameRun(fast, careful, "cut " + std::to_string(cut));
      if (cut % 101 == 0) {
        auto [f, c] = BothWays([&] { return FromFile(part); });
        EXPECT_NE(f.result, 0) << cut;
        ExpectSameRun(f, c, "file cut " + std::to_string(cut));
      }
    }
  }
}

TEST_F(InflateFastPathTest, TheLastCodeMayEndOnTheLastBitOfTheData) {
  // Streams whose final end-of-block code ends exactly on a byte boundary
  // and streams where it leaves padding: the look-ahead past the end is
  // harmless either way.
  for (int literals = 0; literals < 16; literals++) {
    DeflateWriter w;
    w.Fixed(true);
    std::string expect;
    for (int i = 0; i < literals; i++) w.Literal('A' + i), expect += (char)('A' + i);
    w.EndOfBlock();
    for (auto [run, how] : {std::pair{FromMemory(w.Bytes()), "memory"}, std::pair{FromFile(w.Bytes()), "file"}}) {
      EXPECT_EQ(run.result, 0) << literals << " " << how;
      EXPECT_EQ(run.output, expect) << literals << " " << how;
    }
  }
}

// ---- The window between runs --------------------------------------------------

TEST_F(InflateFastPathTest, DistancesReachIntoWhatThePreviousRunLeft) {
  for (uint32_t i = 0; i < WINDOW_SIZE; i++) window_[i] = (uint8_t)(i * 7 + 3);
  // The run starts at position 0: distance 100 reads window[32668...].
  DeflateWriter w;
  w.Fixed(true);
  w.Match(10, 100);
  w.Literal('!');
  w.Match(258, 32768);  // from the current position: what was there before
  w.EndOfBlock();
  std::string expect;
  for (uint32_t i = WINDOW_SIZE - 100; i < WINDOW_SIZE - 90; i++) expect += (char)(i * 7 + 3);
  expect += '!';
  for (uint32_t i = 11; i < 11 + 258; i++) expect += (char)(i * 7 + 3);
  auto [fast, careful] = BothWays([&] {
    for (uint32_t i = 0; i < WINDOW_SIZE; i++) window_[i] = (uint8_t)(i * 7 + 3);
    return FromMemory(w.Bytes());
  });
  EXPECT_EQ(fast.result, 0);
  EXPECT_TRUE(fast.output == expect);
  ExpectSameRun(fast, careful, "old window");
}

TEST_F(InflateFastPathTest, Distance32768CopiesTheByteWritten32768Before) {
  std::string data = SampleRandom(40000, 17);
  DeflateWriter w;
  w.Stored(false, data.substr(0, 40000 - 7));  // ends 7 short of a window
  w.Stored(false, data.substr(40000 - 7));
  w.Fixed(true);
  for (int i = 0; i < 200; i++) w.Match(3 + i % 256, 32768);
  w.EndOfBlock();
  std::string expect = data;
  for (int i = 0; i < 200; i++)
    for (int k = 0; k < 3 + i % 256; k++) expect += expect[expect.size() - 32768];
  auto [fast, careful] = BothWays([&] { return FromFile(w.Bytes()); });
  EXPECT_EQ(fast.result, 0);
  EXPECT_TRUE(fast.output == expect);
  ExpectSameRun(fast, careful, "distance 32768");
}

TEST_F(InflateFastPathTest, CopiesAcrossTheWindowEndAtEveryDistance) {
  // Matches at every distance from 1 to 300 and near 32768, placed so that
  // source and destination cross the end of the window in both orders.
  std::string data = SampleRandom(2 * 32768 - 150, 18);
  DeflateWriter w;
  w.Stored(false, data);
  w.Fixed(true);
  std::string expect = data;
  for (int d = 1; d <= 300; d++) {
    int len = 3 + d % 256;
    w.Match(len, d);
    for (int k = 0; k < len; k++) expect += expect[expect.size() - d];
    int far = 32768 - d;
    w.Match(len, far);
    for (int k = 0; k < len; k++) expect += expect[expect.size() - far];
  }
  w.EndOfBlock();
  auto [fast, careful] = BothWays([&] { return FromMemory(w.Bytes()); });
  EXPECT_EQ(fast.result, 0);
  EXPECT_TRUE(fast.output == expect);
  ExpectSameRun(fast, careful, "window end");
}

// A match inside the window may be copied in whole words or blocks that run
// up to 31 bytes past its end; the bytes there are history still, which a
// distance-32768 match read right after it takes from exactly there. Short
// distances repeat a pattern, longer ones copy whole blocks.
TEST_F(InflateFastPathTest, AMatchLeavesTheHistoryJustPastItsEndIntact) {
  std::string data = SampleRandom(WINDOW_SIZE + 1000, 19);
  DeflateWriter w;
  w.Stored(false, data);
  w.Fixed(true);
  std::string expect = data;
  auto match = [&](int len, int d) {
    w.Match(len, d);
    for (int k = 0; k < len; k++) expect += expect[expect.size() - d];
  };
  for (int len : {3, 4, 7, 8, 9, 15, 16, 17, 31, 32, 33, 100})
    for (int d : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15, 16, 17, 31, 32, 33, 100}) {
      match(len, d);
      match(32, 32768);
    }
  w.EndOfBlock();
  auto [fast, careful] = BothWays([&] { return FromMemory(w.Bytes()); });
  EXPECT_EQ(fast.result, 0);
  EXPECT_TRUE(fast.output == expect);
  ExpectSameRun(fast, careful, "history past a match");
}

// Distance codes of 13 to 15 bits pass through two levels of sub-tables
// below the 6-bit root.
TEST_F(InflateFastPathTest, LongDistanceCodesGoThroughTwoLevelsOfSubTables) {
  std::vector<int> lit(258, 0);
  lit['a'] = lit['b'] = lit[256] = lit[257] = 2;
  std::vector<int> dist(16);
  for (int i = 0; i < 14; i++) dist[i] = i + 1;
  dist[14] = dist[15] = 15;
  DeflateWriter w;
  w.Dynamic(true, lit, dist);
  std::string expect;
  for (int i = 0; i < 300; i++) {
    w.Literal(i % 3 ? 'a' : 'b');
    expect += i % 3 ? 'a' : 'b';
  }
  for (int round = 0; round < 40; round++) {
    for (int sym = 15; sym >= 0; sym--) {
      int d = DistanceBase[sym] + (round % 2 ? (1 << DistanceExtra[sym]) - 1 : 0);
      w.Symbol(257);  // length 3
      w.DistanceSymbol(sym);
      w.Bits((uint32_t)(d - DistanceBase[sym]), DistanceExtra[sym]);
      for (int k = 0; k < 3; k++) expect += expect[expect.size() - d];
    }
  }
  w.EndOfBlock();
  auto [fast, careful] = BothWays([&] { return FromMemory(w.Bytes()); });
  EXPECT_EQ(fast.result, 0);
  EXPECT_TRUE(fast.output == expect);
  ExpectSameRun(fast, careful, "long distance codes");
  InflateRun file = FromFile(w.Bytes());
  EXPECT_TRUE(file.output == expect);
}

// ---- Out of memory mid-stream -------------------------------------------------------

TEST_F(InflateFastPathTest, AFailedTableAllocationEndsTheRunWithOneBox) {
  std::string stream = DeflateRaw(SampleText(100000, 19), 9);
  for (int nth : {1, 2, 5}) {
    PosixResetBoxes();
    PosixInjectFault(PosixCall::Alloc, nth);
    InflateRun run = FromMemory(stream);
    PosixClearFaults();
    EXPECT_TRUE(run.aborted) << nth;
    ASSERT_EQ(PosixTranscript().size(), 1u) << nth;
    EXPECT_EQ(PosixTranscript()[0].text, "not enough memory");
  }
}

// An abort from inside a block (here a short read) leaves its tables to
// the next run, which releases them first (the leak check would see them
// otherwise).
TEST_F(InflateFastPathTest, TablesLeftByAnAbortedRunAreReleasedByTheNext) {
  std::string stream = DeflateRaw(SampleText(50000, 20), 6);
  std::string dir = TempDir("abort");
  WriteFile(dir + "/in", stream);
  state.archiveFile = _lopen(PosixWindowsPath(dir + "/in").c_str(), OF_READ);
  state.compressedLeft = (uint32_t)stream.size();
  state.inputLeft = 0;
  state.stagePos = state.OutputStage;
  state.memoryMode = TRUE;  // output goes nowhere that matters here
  BeginArchiveInput();
  BeginEntryInput();
  PosixInjectFault(PosixCall::Read, 1, 2048);  // the first chunk whole, the second missing
  GuardResult g = RunUnderStartupGuard([] { Inflate(); });
  _lclose(state.archiveFile);
  state.archiveFile = 0;
  EXPECT_TRUE(g.aborted);
  EXPECT_NE(state.blockTables[0], nullptr);
  DeflateWriter w;
  w.Stored(true, "ok");
  InflateRun run = FromMemory(w.Bytes());
  EXPECT_EQ(run.output, "ok");
  EXPECT_EQ(state.blockTables[0], nullptr);
  EXPECT_EQ(state.blockTables[1], nullptr);
}

// Stored blocks of a window or more, from memory (one chunk holds them whole)
// and from a file (cut into short chunks), mixed with small stored blocks and
// with codes that copy from a whole window back: the output, and the window
// and its position that the next run starts with, are the same both ways.
TEST_F(InflateFastPathTest, LargeStoredBlocksFromMemoryLeaveTheWindowAsTheFilePathDoes) {
  std::string a = SampleRandom(65535, 31), b = SampleText(40000, 32), c = SampleBinary(32768, 33);
  std::vector<std::string> streams;
  {
    DeflateWriter w;  // a large block, then matches that reach a whole window back
    w.Stored(false, b);
    w.Fixed(false);
    w.Match(258, 32768);
    w.Match(100, 1);
    w.Literal('x');
    w.EndOfBlock();
    w.Stored(true, a);
    streams.push_back(w.Bytes());
  }
  {
    DeflateWriter w;  // large blocks in a row after a small one, ending with a small one
    w.Stored(false, "small");
    w.Stored(false, a);
    w.Stored(false, c);
    w.Stored(false, b.substr(0, 33000));
    w.Stored(true, "end");
    streams.push_back(w.Bytes());
  }
  {
    DeflateWriter w;  // only large blocks
    w.Stored(false, c);
    w.Stored(true, a);
    streams.push_back(w.Bytes());
  }
  int n = 0;
  for (const std::string& stream : streams) {
    std::string what = "stream " + std::to_string(n++);
    std::string expected;
    ASSERT_TRUE(ZlibInflateRaw(stream, &expected)) << what;
    std::fill(window_.begin(), window_.end(), 0);
    InflateRun memory = FromMemory(stream);
    std::vector<uint8_t> windowAfterMemory = window_;
    uint16_t posAfterMemory = state.windowPos;
    std::fill(window_.begin(), window_.end(), 0);
    InflateRun file = FromFile(stream);
    EXPECT_EQ(memory.result, 0) << what;
    EXPECT_TRUE(memory.output == expected) << what;
    EXPECT_TRUE(file.output == expected) << what;
    EXPECT_TRUE(windowAfterMemory == window_) << what;
    EXPECT_EQ(posAfterMemory, state.windowPos) << what;
  }
}

}  // namespace

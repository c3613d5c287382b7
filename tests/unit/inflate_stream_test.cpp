// Inflate over whole streams: what real encoders write, the results of the
// failure table, the hand-over to the output stage, the window between runs,
// and the end of the data.
#include <zlib.h>

#include <fstream>

#include "codec/inflate.h"
#include "inflate_test_support.h"

namespace {

// Adds nothing to InflateTest; the tests below use its helpers (FromMemory, FromFile, the state
// they leave) under their own suite name.
class InflateStreamTest : public InflateTest {};

// ---- Streams by real encoders ------------------------------------------------

TEST_F(InflateStreamTest, ZlibStreamsOfEveryStrategyDecodeFromMemoryAndFromFile) {
  const std::string inputs[] = {SampleText(150000, 1), SampleBinary(150000, 2), SampleRandom(40000, 3)};
  // With Z_HUFFMAN_ONLY zlib writes literals only, with Z_RLE only distance-1 matches, with
  // Z_FIXED only fixed-code blocks, so each kind of block and match is decoded alone as well as
  // mixed by the other strategies.
  const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
  for (const std::string& data : inputs) {
    for (int level : {1, 6, 9}) {
      for (int strategy : strategies) {
        // Each level and strategy pair is decoded twice: from memory in one piece and from a file
        // in chunks.
        std::string stream = DeflateRaw(data, level, strategy);
        InflateRun mem = FromMemory(stream);
        EXPECT_EQ(mem.result, 0) << level << "/" << strategy;
        EXPECT_TRUE(mem.output == data) << level << "/" << strategy;
        InflateRun file = FromFile(stream);
        EXPECT_EQ(file.result, 0) << level << "/" << strategy;
        EXPECT_TRUE(file.output == data) << level << "/" << strategy;
      }
    }
  }
  // Level 0: stored blocks only.
  std::string data = SampleBinary(200000, 4);
  // A stored block holds at most 65535 bytes, so 200000 bytes take several stored blocks in a row.
  EXPECT_TRUE(FromFile(DeflateRaw(data, 0)).output == data);
}

// Reads the raw data of the first entry of a zip file (local header parse).
std::string FirstEntryData(const std::string& zip, int* method) {
  // Zip fields are little-endian: the bytes 0x50 0x4B read by u16 give 0x4B50.
  auto u16 = [&](size_t o) { return (uint8_t)zip[o] | (uint8_t)zip[o + 1] << 8; };
  auto u32 = [&](size_t o) { return (uint32_t)u16(o) | (uint32_t)u16(o + 2) << 16; };
  // The local file header signature; the fields read below sit at fixed offsets after it.
  EXPECT_EQ(u32(0), 0x04034B50u);
  *method = u16(8);
  uint32_t size = u32(18);
  // The data follows the 30-byte fixed header, then the file name (its length at offset 26) and
  // the extra field (its length at offset 28).
  size_t data = 30 + u16(26) + u16(28);
  return zip.substr(data, size);
}

TEST_F(InflateStreamTest, EntriesDeflatedByZipAnd7zDecode) {
  std::string dir = TempDir("tools");
  std::string data = SampleText(300000, 5) + SampleBinary(300000, 6);
  WriteFile(dir + "/data.bin", data);
  const std::string commands[] = {
      "cd " + dir + " && zip -q -9 zip.zip data.bin",
      "cd " + dir + " && zip -q -1 zip1.zip data.bin",
      "cd " + dir + " && 7z a -bd -tzip -mx=9 7z.zip data.bin >/dev/null",
      "cd " + dir + " && 7z a -bd -tzip -mx=1 7z1.zip data.bin >/dev/null",
  };
  const char* names[] = {"zip.zip", "zip1.zip", "7z.zip", "7z1.zip"};
  for (int i = 0; i < 4; i++) {
    // The test needs zip and 7z on the path; a failing command stops it here.
    ASSERT_EQ(system(commands[i].c_str()), 0) << commands[i];
    int method;
    std::string stream = FirstEntryData(ReadFile(dir + "/" + names[i]), &method);
    ASSERT_EQ(method, 8) << names[i];
    InflateRun run = FromFile(stream);
    EXPECT_EQ(run.result, 0) << names[i];
    EXPECT_TRUE(run.output == data) << names[i];
    // Zero left means the decoder took exactly the bytes of the entry, no more and no fewer.
    EXPECT_EQ(run.compressedLeft, 0u);
  }
}

// ---- Hand-over to the output stage ----------------------------------------------

TEST_F(InflateStreamTest, OutputReachesTheStageInWholeBlocksOf2048) {
  // Sizes on both sides of a 2048-byte block and of a 32768-byte window, plus a run of several
  // window laps.
  for (size_t size : {(size_t)0, (size_t)1, (size_t)2047, (size_t)2048, (size_t)32767, (size_t)32768, (size_t)32769,
                      (size_t)100000}) {
    std::string data = SampleBinary(size, (uint32_t)size);
    InflateRun run = FromFile(DeflateRaw(data));
    EXPECT_EQ(run.result, 0);
    EXPECT_TRUE(run.output == data) << size;
    // Every full block went out through the stage or straight from the
    // window, whole blocks per write. The last, partial block went out in
    // the write of the whole blocks before it, when the run's end had any
    // (one write per window lap), or else on its own (the harness).
    std::vector<UINT> blocks = run.writeSizes;
    // The bytes of the last, partial block: 32769 gives 1, 100000 gives 1696.
    UINT tail = (UINT)(size % 2048);
    if (tail) {
      ASSERT_FALSE(blocks.empty());
      EXPECT_EQ(blocks.back() % 2048, tail) << size;
      // Worked: 32767 has 32767 % 32768 >= 2048, so its last write is 30720 + 2047; 100000 leaves
      // 1696 after three laps, under 2048, so its tail goes out alone.
      EXPECT_EQ(blocks.back() > tail, size % 32768 >= 2048) << size;
      EXPECT_EQ(state.stageWritten, blocks.back() > tail) << size;
      // The tail is taken off so the loop below checks whole blocks only; a write that held the
      // tail alone is dropped.
      blocks.back() -= tail;
      if (!blocks.back()) blocks.pop_back();
    }
    UINT whole = 0;
    for (UINT bytes : blocks) {
      EXPECT_EQ(bytes % 2048, 0u) << size;
      EXPECT_GT(bytes, 0u) << size;
      EXPECT_LE(bytes, 32768u) << size;  // never more than a window at a time
      whole += bytes;
    }
    // One write per window lap, rounded up: 100000 gives 4, 0 gives none.
    EXPECT_EQ(run.writes, (int)((size + 32767) / 32768)) << size;
    EXPECT_EQ(whole, size / 2048 * 2048) << size;
    // Only whole blocks count as done; the tail waits in the stage, so 100000 gives 98304 done and
    // 1696 staged.
    EXPECT_EQ(state.bytesDone, size / 2048 * 2048) << size;
    EXPECT_EQ(state.stageCount, (int32_t)tail) << size;
  }
}

TEST_F(InflateStreamTest, ExactlyOneWindowIsHandedOnOnce) {
  std::string data = SampleText(32768, 8);
  // 0xEE marks the bytes past one window, so a second hand-over would show at out[32768].
  std::vector<uint8_t> out(40000, 0xEE);
  std::string stream = DeflateRaw(data);
  state.inputPos = (const BYTE*)stream.data();
  state.inputLeft = (int32_t)stream.size();
  state.stagePos = out.data();
  state.memoryMode = TRUE;
  EXPECT_EQ(Inflate(), 0);
  // The stage pointer moved by one window, not two, and the window position wrapped back to 0.
  EXPECT_EQ(state.stagePos - out.data(), 32768);
  EXPECT_EQ(state.windowPos, 0);
  EXPECT_EQ(memcmp(out.data(), data.data(), 32768), 0);
  EXPECT_EQ(out[32768], 0xEE);
}

// ---- Hand-made streams: the failure table and the edge cases ----------------------

struct StreamCase {
  const char* name;
  std::function<void(DeflateWriter&)> write;
  // The value Inflate returns: 0 for a good stream, 1 or 2 for the failures below.
  int result;
  std::string output;  // what a run with result 0 produces
};

// A literal/length code of 'a' (1 bit) and two 2-bit symbols 256, 257.
std::vector<int> SmallLiteralCode() {
  std::vector<int> l(258, 0);
  l['a'] = 1;
  l[256] = l[257] = 2;
  return l;
}

TEST_F(InflateStreamTest, ResultsOfTheFailureTableAndTheEdgeCases) {
  // The writer's own code-length code, shared by the DynamicRaw cases that only vary the header
  // counts or the lengths.
  const std::vector<int> cl = DeflateWriter::CodeLengthCode();
  const std::vector<StreamCase> cases = {
      {"stored, final, LEN 0", [](DeflateWriter& w) { w.Stored(true, ""); }, 0, ""},
      {"stored then fixed",
       [](DeflateWriter& w) {
         // Output crosses from a stored block into a fixed block of the same stream.
         w.Stored(false, "ab");
         w.Fixed(true);
         w.Literal('c');
         w.EndOfBlock();
       },
       0, "abc"},
      {"block type 3", [](DeflateWriter& w) { w.BlockType(true, 3); }, 2, ""},
      {"block type 3 after output",
       [](DeflateWriter& w) {
         w.Stored(false, "lost");
         w.BlockType(true, 3);
       },
       2, ""},
      {"stored complement wrong", [](DeflateWriter& w) { w.Stored(true, "x", 0x0100); }, 1, ""},
      {"fixed symbol 286",
       [](DeflateWriter& w) {
         w.Fixed(true);
         w.Literal('a');
         // 286 and 287 have fixed codes but stand for no length, so the decoder refuses them with
         // 1.
         w.Symbol(286);
       },
       1, ""},
      {"fixed symbol 287",
       [](DeflateWriter& w) {
         w.Fixed(true);
         w.Symbol(287);
       },
       1, ""},
      {"fixed distance 30",
       [](DeflateWriter& w) {
         w.Fixed(true);
         w.Literal('a');
         w.Symbol(257);
         // Fixed distance symbols 30 and 31 have codes but no distance; the table marks them
         // invalid.
         w.DistanceSymbol(30);
       },
       1, ""},
      {"fixed distance 31",
       [](DeflateWriter& w) {
         w.Fixed(true);
         w.Literal('a');
         w.Symbol(257);
         w.DistanceSymbol(31);
       },
       1, ""},
      {"distance 1 length 258",
       [](DeflateWriter& w) {
         w.Fixed(true);
         w.Literal('z');
         // The copy overlaps its own output: each of the 258 bytes reads the one just written,
         // giving 259 'z'.
         w.Match(258, 1);
         w.EndOfBlock();
       },
       0, std::string(259, 'z')},
      {"dynamic nl 287", [&](DeflateWriter& w) { w.DynamicRaw(true, 30, 0, cl, {}); }, 1, ""},
      {"dynamic nl 288", [&](DeflateWriter& w) { w.DynamicRaw(true, 31, 0, cl, {}); }, 1, ""},
      {"dynamic nd 31", [&](DeflateWriter& w) { w.DynamicRaw(true, 0, 30, cl, {}); }, 1, ""},
      {"dynamic nd 32", [&](DeflateWriter& w) { w.DynamicRaw(true, 0, 31, cl, {}); }, 1, ""},
      {"over-subscribed code-length code",
       [](DeflateWriter& w) { w.DynamicRaw(true, 0, 0, std::vector<int>(19, 1), {}); }, 2, ""},
      {"incomplete code-length code",
       [](DeflateWriter& w) {
         // Two 2-bit codes fill only half the code space: incomplete, which gives 1.
         std::vector<int> cl(19, 0);
         cl[1] = cl[2] = 2;
         w.DynamicRaw(true, 0, 0, cl, {});
       },
       1, ""},
      {"no code-length code",
       [](DeflateWriter& w) {
         // All lengths zero builds no table at all, and the decoder refuses that with 1.
         w.DynamicRaw(true, 0, 0, std::vector<int>(19, 0), {{0, 0}});
       },
       1, ""},
      {"repeat past nl + nd",
       [&](DeflateWriter& w) {
         // 257 + 1 lengths: 138 + 112 zeros, then 9 more.
         w.DynamicRaw(true, 0, 0, cl, {{18, 127}, {18, 101}, {17, 6}});
       },
       1, ""},
      {"over-subscribed literal/length code", [](DeflateWriter& w) { w.Dynamic(true, std::vector<int>(257, 8), {1}); },
       2, ""},
      {"incomplete literal/length code",
       [](DeflateWriter& w) {
         // 1/2 + 1/4 = 3/4 of the code space: incomplete, refused with 1.
         std::vector<int> l(257, 0);
         l['a'] = 1;
         l[256] = 2;
         w.Dynamic(true, l, {1});
       },
       1, ""},
      {"no literal/length code", [](DeflateWriter& w) { w.Dynamic(true, std::vector<int>(257, 0), {1}); }, 1, ""},
      {"incomplete dynamic distance code",
       [](DeflateWriter& w) {
         // Three 2-bit distance codes fill 3/4; only a single 1-bit code may be incomplete.
         w.Dynamic(true, SmallLiteralCode(), {2, 2, 2});
       },
       1, ""},
      {"single one-bit distance code, used",
       [](DeflateWriter& w) {
         // Symbol 1 alone with length 1 is distance 2. Traced: after 'a' the copy takes a zero,
         // then 'a', then a zero, and a final 'a' gives a\0a\0a.
         w.Dynamic(true, SmallLiteralCode(), {0, 1});
         w.Literal('a');
         w.Match(3, 2);  // reaches the zeros the window holds before the run
         w.Literal('a');
         w.EndOfBlock();
       },
       0, std::string("a\0a\0a", 5)},
      {"single one-bit distance code, other pattern",
       [](DeflateWriter& w) {
         w.Dynamic(true, SmallLiteralCode(), {0, 1});
         w.Literal('a');
         w.Symbol(257);
         // Pattern 1 is the filler entry of a single 1-bit code and decodes as invalid, giving 1.
         w.Bits(1, 1);  // the pattern no distance code takes
       },
       1, ""},
      {"no distance code, literals only",
       [](DeflateWriter& w) {
         std::vector<int> l(257, 0);
         l['o'] = l['k'] = 2;
         l[256] = 1;
         // An empty distance code is accepted while no length symbol needs it.
         w.Dynamic(true, l, {0});
         w.Literal('o');
         w.Literal('k');
         w.EndOfBlock();
       },
       0, "ok"},
      {"no distance code, a length symbol",
       [](DeflateWriter& w) {
         w.Dynamic(true, SmallLiteralCode(), {0});
         w.Literal('a');
         w.Symbol(257);
         w.Bits(0, 16);
       },
       1, ""},
      {"no distance code, a length symbol with data behind it (decoded by the fast loop)",
       [](DeflateWriter& w) {
         w.Dynamic(true, SmallLiteralCode(), {0});
         w.Literal('a');
         w.Symbol(257);
         // 384 bits of zeros behind the length symbol.
         for (int i = 0; i < 24; i++) w.Bits(0, 16);
       },
       1, ""},
      {"repeat 16 first repeats zero; a repeat crosses into the distances",
       [&](DeflateWriter& w) {
         // Lengths: 'a' 1, 256 and 257 2; distances 0..3 all 2.
         w.DynamicRaw(true, 1, 3, cl,
                      {{16, 3},   // six zeros (0..5)
                       {18, 80},  // 6..96
                       {1, 0},    // 'a'
                       {18, 127},
                       {18, 9},   // 98..255
                       {2, 0},    // 256
                       {16, 1},   // 257 and distances 0..2
                       {2, 0}});  // distance 3
         std::vector<int> l(258, 0);
         l['a'] = 1;
         l[256] = l[257] = 2;
         // Tells the writer the codes the raw header declared, so the symbols below are written
         // with them.
         w.UseCodes(l, std::vector<int>(4, 2));
         w.Literal('a');
         // Distance 1 repeats 'a' three times: "aaaa".
         w.Match(3, 1);
         w.EndOfBlock();
       },
       0, "aaaa"},
  };
  for (const StreamCase& c : cases) {
    DeflateWriter w;
    c.write(w);
    std::string stream = w.Bytes();
    // Every case runs from memory and from a file and must give the same result and output both
    // ways.
    for (bool file : {false, true}) {
      InflateRun run = file ? FromFile(stream) : FromMemory(stream);
      EXPECT_EQ(run.result, c.result) << c.name << (file ? " (file)" : " (memory)");
      EXPECT_TRUE(run.output == c.output) << c.name << (file ? " (file)" : " (memory)");
    }
  }
}

}  // namespace

/*
 * Builds inputs for the codec tests and runs the Inflater over them. SampleText, SampleBinary and
 * SampleRandom all draw on Next, so each seed always gives the same data. DeflateRaw and
 * ZlibInflateRaw call zlib in raw mode to make streams and to check them. InflateTest::SetUp
 * points the shared state at fixture-owned window, input and stage buffers. FromMemory, or
 * FromFile followed by FromOpenFile, then aims that state at a stream, runs Inflate under the
 * start-up guard and gathers the output and the I/O counts into an InflateRun. DeflateWriter
 * builds streams bit by bit, and CanonicalCodes supplies the Huffman codes it emits.
 */
#include "inflate_test_support.h"

#include <string.h>
#include <zlib.h>

#include <memory>

#include "codec/inflate.h"
#include "extract/input_stream.h"
#include "extract/output_stage.h"

namespace {

// A linear congruential step that wraps modulo 2^32 through unsigned overflow. Dropping the low 8
// bits keeps every result below 2^24.
uint32_t Next(uint32_t& s) {
  s = s * 1664525u + 1013904223u;
  return s >> 8;
}

}  // namespace

// Each Next value r picks a word with r % nWords. Bits 12 and up of the same r choose the
// separator: ";\n" when that value is a multiple of 11, otherwise ", " when it is a multiple of 7,
// otherwise a space.
std::string SampleText(size_t size, uint32_t seed) {
  static const char* const kWords[] = {"the",     "window", "archive", "entry",    "of",      "and",     "self",
                                       "extract", "data",   "to",      "block",    "table",   "header",  "file",
                                       "folder",  "code",   "length",  "distance", "a",       "Inflate", "typedef",
                                       "struct",  "return", "int",     "const",    "#define", "0x1F",    "void"};
  const size_t nWords = sizeof kWords / sizeof kWords[0];
  std::string out;
  while (out.size() < size) {
    uint32_t r = Next(seed);
    out += kWords[r % nWords];
    out += (r >> 12) % 11 == 0 ? ";\n" : (r >> 12) % 7 == 0 ? ", " : " ";
  }
  // The last word usually runs past size, so the cut can end the text in the middle of a word.
  out.resize(size);
  return out;
}

// Each Next value r picks one of five cases by r % 5: a 4-byte record, a run of zeros, a copy from
// earlier output, or, for cases 3 and 4, a single byte.
std::string SampleBinary(size_t size, uint32_t seed) {
  std::string out;
  while (out.size() < size) {
    uint32_t r = Next(seed);
    switch (r % 5) {
      case 0:  // a record
        // Each byte keeps the low 4 bits of one byte of r. Since r < 2^24 the fourth byte is
        // always 0; for example, r = 0x345678 gives 8, 6, 4, 0.
        for (int i = 0; i < 4; i++) out += (char)((r >> (8 * i)) & 0x0F);
        break;
      case 1:  // zeros
        out.append(1 + (r >> 4) % 40, '\0');
        break;
      case 2:  // a repeat from anywhere back
        if (!out.empty()) {
          // The distance stays within 1..min(size, 40000), so the copy never reaches before the
          // start. The length is 3..302; when it exceeds the distance, the loop rereads bytes it
          // has just appended and produces a repeating run.
          size_t dist = 1 + (r >> 4) % std::min<size_t>(out.size(), 40000);
          size_t len = 3 + (r >> 20) % 300;
          for (size_t i = 0; i < len; i++) out += out[out.size() - dist];
        }
        break;
      default:
        // Keeps bits 16..23, which are the top byte of r.
        out += (char)(r >> 16);
    }
  }
  // Zero runs and copies can overshoot size by up to 302 bytes; the resize trims them.
  out.resize(size);
  return out;
}

std::string SampleRandom(size_t size, uint32_t seed) {
  std::string out(size, '\0');
  for (char& c : out) c = (char)Next(seed);
  return out;
}

// A windowBits of -15 makes zlib write raw deflate, with a 32 KiB window and no header or trailer.
// A failed init only marks the test as failed, and the function goes on.
std::string DeflateRaw(const std::string& data, int level, int strategy, const std::string& dictionary) {
  z_stream z = {};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
  if (!dictionary.empty()) deflateSetDictionary(&z, (const Bytef*)dictionary.data(), (uInt)dictionary.size());
  // deflateBound plus 16 spare bytes is enough for a single Z_FINISH call to finish the stream
  // without needing more output space.
  std::string out(deflateBound(&z, data.size()) + 16, '\0');
  z.next_in = (Bytef*)data.data();
  z.avail_in = (uInt)data.size();
  z.next_out = (Bytef*)&out[0];
  z.avail_out = (uInt)out.size();
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  // total_out is the length of the compressed data; the unused tail is dropped.
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Inflates into 16 KiB pieces. The loop continues while inflate returns Z_OK and either input
// remains or the piece came back full. Z_OK with the input used up and room left means the stream
// is truncated, so the function returns false; so does any error.
bool ZlibInflateRaw(const std::string& stream, std::string* out) {
  z_stream z = {};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  z.next_in = (Bytef*)stream.data();
  z.avail_in = (uInt)stream.size();
  out->clear();
  int r;
  do {
    char buf[16384];
    z.next_out = (Bytef*)buf;
    z.avail_out = sizeof buf;
    r = inflate(&z, Z_NO_FLUSH);
    out->append(buf, sizeof buf - z.avail_out);
  } while (r == Z_OK && (z.avail_in || !z.avail_out));
  inflateEnd(&z);
  return r == Z_STREAM_END;
}

// The state holds raw pointers into these vectors, so the vectors must not be resized while a run
// uses them. Each test starts with zero-filled buffers.
void InflateTest::SetUp() {
  SfxTest::SetUp();
  window_.assign(WINDOW_ALLOC, 0);
  input_.assign(INPUT_ALLOC, 0);
  stage_.assign(CHUNK_ALLOC, 0);
  state.SlideWindow = window_.data();
  state.inputBuffer = input_.data();
  state.OutputStage = stage_.data();
}

void InflateTest::TearDown() {
  // Puts inflateFastMargin back to FAST_MARGIN in case a test changed it.
  inflateFastMargin = FAST_MARGIN;
  SfxTest::TearDown();
}

InflateRun InflateTest::FromMemory(const std::string& stream) {
  // Deflate expands at most about 1032 times. (Not zero-filled: large.)
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[stream.size() * 1040 + 65536]);
  // For example, a 100-byte stream gets 100 * 1040 + 65536 = 169536 bytes of output room.
  uint8_t* const out = buffer.get();
  // The input in a heap buffer just as long as the stream (a string's has a
  // terminator, or lives inside the object): ASan sees a read past its end.
  std::unique_ptr<uint8_t[]> input(new uint8_t[stream.size()]);
  memcpy(input.get(), stream.data(), stream.size());
  state.inputPos = input.get();
  state.inputLeft = (int32_t)stream.size();
  state.compressedLeft = 0;
  state.stagePos = out;
  state.stageCount = 0;
  state.memoryMode = TRUE;
  InflateRun run;
  // If Inflate aborts, control returns here with aborted set, and run.result keeps its initial -1.
  GuardResult g = RunUnderStartupGuard([&] { run.result = Inflate(); });
  run.aborted = g.aborted;
  ReleaseInflateTables();  // what the guard's owner does after an abort
  // memoryMode is cleared even after an abort, so a later run in the same test reads from a file.
  state.memoryMode = FALSE;
  // The output length is how far stagePos moved, so a run that aborted still reports its partial
  // output.
  run.output.assign((const char*)out, state.stagePos - out);
  return run;
}

// The file holds the stream followed by trailing, and compressedLeft counts both. Afterwards,
// run.compressedLeft shows how much of that Inflate left unread.
InflateRun InflateTest::FromFile(const std::string& stream, const std::string& trailing) {
  std::string dir = TempDir("inflate");
  WriteFile(dir + "/in", stream + trailing);
  state.archiveFile = _lopen(PosixWindowsPath(dir + "/in").c_str(), OF_READ);
  EXPECT_GT(state.archiveFile, 0);
  state.compressedLeft = (uint32_t)(stream.size() + trailing.size());
  // Runs once archiveFile and compressedLeft are set; FromOpenFile then adds the per-entry setup.
  BeginArchiveInput();
  InflateRun run = FromOpenFile(true);
  _lclose(state.archiveFile);
  state.archiveFile = 0;
  return run;
}

// Resets the output side of the state (stage position, CRC preset, byte counters) and snapshots
// the read and write counters, so the run reports only its own calls.
InflateRun InflateTest::FromOpenFile(bool deflated) {
  std::string out = TempDir("output") + "/out";
  state.outputFile = _lcreat(PosixWindowsPath(out).c_str(), 0);
  EXPECT_GT(state.outputFile, 0);
  BeginEntryInput();
  state.stagePos = state.OutputStage;
  state.stageCount = 0;
  state.stageWritten = FALSE;
  state.crc = 0xFFFFFFFFu;
  state.bytesDone = state.bytesAtLastMeter = 0;
  int reads0 = PosixCallCount(PosixCall::Read), writes0 = PosixCallCount(PosixCall::Write);
  InflateRun run;
  GuardResult g = RunUnderStartupGuard([&] {
    if (deflated) {
      run.result = Inflate();
    } else {  // the stored copy loop
      uint16_t cell;
      // Each byte that NextArchiveByte delivers goes into the stage, and a full CHUNK_SIZE block
      // goes to FlushOutput.
      while (NextArchiveByte(&cell) == BYTE_DELIVERED) {
        *state.stagePos++ = (BYTE)cell;
        if (++state.stageCount == CHUNK_SIZE) FlushOutput();
      }
      // The stored copy loop has no status of its own, so 0 is recorded.
      run.result = 0;
    }
    // The last block, unless it went out with the whole blocks before it.
    if (state.stageCount && !state.stageWritten)
      _lwrite(state.outputFile, (LPCSTR)state.OutputStage, (UINT)state.stageCount);
  });
  run.aborted = g.aborted;
  ReleaseInflateTables();  // what the guard's owner does after an abort
  run.reads = PosixCallCount(PosixCall::Read) - reads0;
  run.writes = PosixCallCount(PosixCall::Write) - writes0;
  const std::vector<UINT>& reads = PosixRequestSizes(PosixCall::Read);
  const std::vector<UINT>& writes = PosixRequestSizes(PosixCall::Write);
  // The counts and size lists add up across the whole test. Skipping the first reads0 (or writes0)
  // entries keeps this run's sizes, on the assumption that each counted call adds exactly one
  // size.
  run.readSizes.assign(reads.begin() + reads0, reads.end());
  run.writeSizes.assign(writes.begin() + writes0, writes.end());
  run.compressedLeft = state.compressedLeft;
  _lclose(state.outputFile);
  state.outputFile = 0;
  run.output = ReadFile(out);
  return run;
}

// ---- DeflateWriter ------------------------------------------------------------

std::vector<uint32_t> CanonicalCodes(const std::vector<int>& lengths) {
  // count[L] is the number of symbols of length L; count[0] is cleared so unused symbols do not
  // shift the codes. For lengths {2,1,3,3}: next[1]=0, next[2]=(0+1)<<1=2, next[3]=(2+1)<<1=6.
  // That gives the codes 2 (10), 0 (0), 6 (110) and 7 (111).
  int count[17] = {};
  for (int L : lengths) count[L]++;
  count[0] = 0;
  uint32_t next[17] = {};
  uint32_t code = 0;
  for (int L = 1; L <= 16; L++) {
    code = (code + count[L - 1]) << 1;
    next[L] = code;
  }
  std::vector<uint32_t> codes(lengths.size());
  for (size_t i = 0; i < lengths.size(); i++)
    if (lengths[i]) codes[i] = next[lengths[i]]++;
  return codes;
}

// Packs bits least significant first at bit pendingCount_ of pending_ and moves each full byte
// into bytes_. For example, Bits(5,3) followed by Bits(1,1) leaves pending_ = 13 and pendingCount_
// = 4.
void DeflateWriter::Bits(uint32_t value, int count) {
  for (int i = 0; i < count; i++) {
    pending_ |= ((value >> i) & 1u) << pendingCount_;
    if (++pendingCount_ == 8) {
      bytes_ += (char)pending_;
      pending_ = 0;
      pendingCount_ = 0;
    }
  }
}

void DeflateWriter::Code(uint32_t code, int length) {
  // Writes the code most significant bit first, one bit at a time; code 6 of length 3 goes out as
  // 1, 1, 0.
  for (int i = length - 1; i >= 0; i--) Bits((code >> i) & 1u, 1);
}

void DeflateWriter::AlignToByte() {
  if (pendingCount_) Bits(0, 8 - pendingCount_);
}

std::string DeflateWriter::Bytes() const {
  std::string out = bytes_;
  // A partial last byte is added with its unused high bits zero; the writer's state stays
  // unchanged.
  if (pendingCount_) out += (char)pending_;
  return out;
}

void DeflateWriter::BlockType(bool last, int type) {
  Bits(last, 1);
  Bits((uint32_t)type, 2);
}

void DeflateWriter::Stored(bool last, const std::string& bytes, uint16_t complementXor) {
  BlockType(last, 0);
  AlignToByte();
  Bits((uint32_t)bytes.size(), 16);
  // NLEN is the one's complement of LEN. For 5 bytes it is 0xFFFA, and complementXor 1 turns it
  // into 0xFFFB.
  Bits((uint32_t)(~bytes.size() ^ complementXor) & 0xFFFF, 16);
  for (char c : bytes) Bits((uint8_t)c, 8);
}

void DeflateWriter::UseCodes(const std::vector<int>& literal, const std::vector<int>& distance) {
  litLen_ = literal;
  distLen_ = distance;
  litCode_ = CanonicalCodes(literal);
  distCode_ = CanonicalCodes(distance);
}

void DeflateWriter::Fixed(bool last) {
  BlockType(last, 1);
  // The fixed code lengths: literals 0-143 take 8 bits, 144-255 take 9, 256-279 take 7, 280-287
  // take 8, and every distance takes 5.
  std::vector<int> lit(288, 8), dist(30, 5);
  for (int i = 144; i < 256; i++) lit[i] = 9;
  for (int i = 256; i < 280; i++) lit[i] = 7;
  dist.resize(32, 5);  // codes 30 and 31 exist as patterns
  UseCodes(lit, dist);
}

std::vector<int> DeflateWriter::CodeLengthCode() {
  // The code is complete: 13 * 2^-4 + 6 * 2^-5 = 26/32 + 6/32 = 1.
  std::vector<int> cl(19, 4);  // thirteen 4-bit codes and six 5-bit ones
  for (int sym = 13; sym < 19; sym++) cl[sym] = 5;
  return cl;
}

void DeflateWriter::DynamicRaw(bool last, int nlField, int ndField, const std::vector<int>& codeLengthCode,
                               const std::vector<std::pair<int, int>>& symbols) {
  static const int kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  static const int kExtra[3] = {2, 3, 7};
  BlockType(last, 2);
  Bits((uint32_t)nlField, 5);
  Bits((uint32_t)ndField, 5);
  // HCLEN 15 stands for 15 + 4 = 19 entries.
  Bits(15, 4);  // all 19 code-length lengths follow
  for (int j = 0; j < 19; j++) Bits((uint32_t)codeLengthCode[kOrder[j]], 3);
  std::vector<uint32_t> clCode = CanonicalCodes(codeLengthCode);
  // Each pair is a code-length symbol and its extra value. Only symbols 16, 17 and 18 write extra
  // bits (2, 3 and 7); for example, {18, 127} means 11 + 127 = 138 zeros.
  for (auto [sym, extra] : symbols) {
    Code(clCode[sym], codeLengthCode[sym]);
    if (sym >= 16) Bits((uint32_t)extra, kExtra[sym - 16]);
  }
}

void DeflateWriter::Dynamic(bool last, const std::vector<int>& literal, const std::vector<int>& distance) {
  std::vector<std::pair<int, int>> symbols;
  // Each length is sent as its own code-length symbol, so every length must be 0..15, and literal
  // needs at least 257 entries.
  for (int L : literal) symbols.push_back({L, 0});
  for (int L : distance) symbols.push_back({L, 0});
  DynamicRaw(last, (int)literal.size() - 257, (int)distance.size() - 1, CodeLengthCode(), symbols);
  UseCodes(literal, distance);
}

void DeflateWriter::Symbol(int symbol) { Code(litCode_.at(symbol), litLen_.at(symbol)); }

void DeflateWriter::DistanceSymbol(int symbol) { Code(distCode_.at(symbol), distLen_.at(symbol)); }

void DeflateWriter::Match(int length, int distance) {
  // Searches down from index 28 for the largest base that does not exceed length, which assumes
  // LengthBase is ascending. The remainder goes out in that symbol's extra bits; the distance is
  // found the same way, searching down from 29.
  int ls = 28;
  while (LengthBase[ls] > length) ls--;
  Symbol(257 + ls);
  Bits((uint32_t)(length - LengthBase[ls]), LengthExtra[ls]);
  int ds = 29;
  while (DistanceBase[ds] > distance) ds--;
  DistanceSymbol(ds);
  Bits((uint32_t)(distance - DistanceBase[ds]), DistanceExtra[ds]);
}

// Chunk k, counted from 1, lies in read (k-1)/perRead + 1 at offset ((k-1) % perRead) *
// CHUNK_SIZE, and that read is cut short there. With perRead 4, k = 6 cuts read 2 after CHUNK_SIZE
// bytes.
void FailChunk(int k) {
  const int perRead = READ_AHEAD_SIZE / CHUNK_SIZE;
  PosixInjectFault(PosixCall::Read, (k - 1) / perRead + 1, (long)((k - 1) % perRead) * CHUNK_SIZE);
}

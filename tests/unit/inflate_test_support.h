// Helpers of the codec tests: sample data, raw deflate streams made by zlib,
// and runs of the Inflater over memory or over a file through the real
// input stream and output stage.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "test_support.h"

// Text-like data: words and punctuation from a small vocabulary.
std::string SampleText(size_t size, uint32_t seed);
// Binary-like data: little-endian records, runs of zeros and repeats at all
// distances, with some noise.
std::string SampleBinary(size_t size, uint32_t seed);
// Bytes from a simple generator: incompressible.
std::string SampleRandom(size_t size, uint32_t seed);

// Raw deflate (no zlib or gzip framing) by zlib.
// With a dictionary, the stream's matches may reach into it, that is, before
// the start of the output.
std::string DeflateRaw(const std::string& data, int level = 6, int strategy = 0,
                       const std::string& dictionary = std::string());
// Raw inflate by zlib; false when zlib refuses the stream or it ends early.
bool ZlibInflateRaw(const std::string& stream, std::string* out);

// What one run of the Inflater did.
struct InflateRun {
  int result = -1;
  bool aborted = false;                     // left through AbortExtraction (e.g. a read error)
  std::string output;                       // every byte handed to the output stage
  int reads = 0;                            // _lread calls (file input)
  int writes = 0;                           // _lwrite calls (file output)
  std::vector<UINT> readSizes, writeSizes;  // the bytes each of them asked for, in order
  uint32_t compressedLeft = 0;
};

// A fresh state with the window and the two chunk buffers allocated.
class InflateTest : public SfxTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Input from memory, output in memory mode (the way the message table is
  // loaded).
  InflateRun FromMemory(const std::string& stream);
  // Input through RefillInput from a file holding the stream and then
  // `trailing` (which compressedLeft includes), output in 2048-byte blocks
  // through FlushOutput to a file; the last partial block is written the
  // way entry extraction does it.
  InflateRun FromFile(const std::string& stream, const std::string& trailing = "");
  // The same from state.archiveFile as it stands (positioned, compressedLeft
  // set); deflated false runs the stored copy loop instead of Inflate.
  InflateRun FromOpenFile(bool deflated);

  std::vector<uint8_t> window_, input_, stage_;
};

// Makes the k-th chunk (from 1) of an entry read from its start come back
// missing: the read-ahead that should hold it stops just before it.
void FailChunk(int k);

// Hand-made raw deflate streams, for the cases no encoder writes.
class DeflateWriter {
 public:
  // Fields are packed least significant bit first.
  void Bits(uint32_t value, int count);
  // A Huffman code: its bits go most significant first.
  void Code(uint32_t code, int length);
  void AlignToByte();
  std::string Bytes() const;

  // A stored block with LEN = bytes.size(); complementXor spoils NLEN.
  void Stored(bool last, const std::string& bytes, uint16_t complementXor = 0);
  // Block header of type 1; symbols then use the fixed codes.
  void Fixed(bool last);
  // A dynamic header with the given lengths written one by one (no
  // repeats), with the code-length code CodeLengthCode().
  void Dynamic(bool last, const std::vector<int>& literal, const std::vector<int>& distance);
  // A complete code-length code over all 19 symbols.
  static std::vector<int> CodeLengthCode();
  // A dynamic header from its raw parts: the counts as stored (nl - 257,
  // nd - 1), the code-length code's 19 lengths (in symbol order) and the
  // code-length symbols with their extra bits.
  void DynamicRaw(bool last, int nlField, int ndField, const std::vector<int>& codeLengthCode,
                  const std::vector<std::pair<int, int>>& symbols);
  void Literal(int byte) { Symbol(byte); }
  void EndOfBlock() { Symbol(256); }
  // Literal/length symbol (with no extra bits) and distance symbol.
  void Symbol(int symbol);
  void DistanceSymbol(int symbol);
  void Match(int length, int distance);
  void BlockType(bool last, int type);
  // The codes that Symbol, DistanceSymbol and Match use from now on.
  void UseCodes(const std::vector<int>& literal, const std::vector<int>& distance);

 private:
  std::string bytes_;
  uint32_t pending_ = 0;
  int pendingCount_ = 0;
  std::vector<int> litLen_, distLen_;
  std::vector<uint32_t> litCode_, distCode_;
};

// Canonical Huffman codes of a list of lengths (0 = unused).
std::vector<uint32_t> CanonicalCodes(const std::vector<int>& lengths);

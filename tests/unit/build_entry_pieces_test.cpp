// sorvex-build's compression pipeline: pieces deflated one by one make one
// stream that zlib and the stub's own Inflater read whole, whatever padding
// each piece ended with; the ordered pool hands jobs back in order and keeps
// what is in flight within its budget; and a folder's pieces come out the
// same byte for byte with one worker or many, within small limits.
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "compress/entry_pieces.h"
#include "compress/ordered_pool.h"
#include "compress/piece_deflate.h"
#include "inflate_test_support.h"
#include "io/build_error.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Deflates data in pieces of pieceSize, as the builder deflates a large file.
std::string DeflateInPieces(const std::string& data, size_t pieceSize, int level) {
  PieceDeflater deflater(level);
  std::string stream;
  for (size_t at = 0; at < data.size(); at += pieceSize) {
    const size_t length = std::min(pieceSize, data.size() - at);
    std::vector<uint8_t> out;
    deflater.Deflate((const uint8_t*)data.data() + at, length, at + length == data.size(), 0, out);
    stream.append(out.begin(), out.end());
  }
  return stream;
}

class PieceStreamTest : public InflateTest {};

// Pieces of every kind of data and of many sizes, so that their last bytes
// end with every number of padding bits: each joined stream must inflate to
// the data, through zlib and through the Inflater as extraction runs it.
TEST_F(PieceStreamTest, PiecesJoinIntoOneStream) {
  struct Case {
    const char* kind;
    std::string (*make)(size_t, uint32_t);
  };
  const Case kinds[] = {{"text", SampleText}, {"binary", SampleBinary}, {"random", SampleRandom}};
  for (const Case& kind : kinds) {
    for (uint32_t seed = 1; seed <= 12; seed++) {
      const size_t pieceSize = 700 + 37 * seed;
      const std::string data = kind.make(pieceSize * 5 + seed * 11, seed);
      for (int level : {1, 6, 12}) {
        SCOPED_TRACE(std::string(kind.kind) + " seed " + std::to_string(seed) + " level " + std::to_string(level));
        const std::string stream = DeflateInPieces(data, pieceSize, level);
        std::string viaZlib;
        ASSERT_TRUE(ZlibInflateRaw(stream, &viaZlib));
        EXPECT_EQ(viaZlib, data);
        InflateRun run = FromFile(stream);
        EXPECT_EQ(run.result, 0);
        EXPECT_EQ(run.output, data);
      }
    }
  }
}

// A piece of several blocks: the final bit to clear is in its last block,
// not its first.
TEST_F(PieceStreamTest, LargePieceOfManyBlocks) {
  const std::string data = SampleText(600000, 3) + SampleRandom(200000, 4) + SampleBinary(600000, 5);
  const std::string stream = DeflateInPieces(data, 700000, 12);
  std::string out;
  ASSERT_TRUE(ZlibInflateRaw(stream, &out));
  EXPECT_EQ(out, data);
  EXPECT_EQ(FromFile(stream).output, data);
}

// Each open piece ends on the empty stored block, byte-aligned, and no
// longer holds a final block: zlib stops at its end without Z_STREAM_END.
TEST(LeaveStreamOpen, EndsOnAnEmptyStoredBlockWithoutAFinalBlock) {
  for (uint32_t seed = 1; seed <= 20; seed++) {
    std::string text = SampleText(300 + 53 * seed, seed);
    std::vector<uint8_t> piece;
    PieceDeflater(9).Deflate((const uint8_t*)text.data(), text.size(), false, 0, piece);
    ASSERT_GE(piece.size(), 4u);
    EXPECT_EQ(std::vector<uint8_t>(piece.end() - 4, piece.end()), (std::vector<uint8_t>{0, 0, 0xFF, 0xFF}));
    z_stream z{};
    ASSERT_EQ(inflateInit2(&z, -MAX_WBITS), Z_OK);
    std::vector<uint8_t> out(text.size() + 1);
    z.next_in = piece.data();
    z.avail_in = (uInt)piece.size();
    z.next_out = out.data();
    z.avail_out = (uInt)out.size();
    EXPECT_EQ(inflate(&z, Z_SYNC_FLUSH), Z_OK) << "seed " << seed;
    EXPECT_EQ(z.avail_in, 0u);
    EXPECT_EQ(std::string(out.begin(), out.begin() + (ptrdiff_t)z.total_out), text);
    inflateEnd(&z);
  }
}

TEST(LeaveStreamOpen, RefusesWhatIsNotOneWholeStream) {
  std::vector<uint8_t> piece;
  std::string text = SampleText(5000, 1);
  PieceDeflater(6).Deflate((const uint8_t*)text.data(), text.size(), true, 0, piece);
  std::vector<uint8_t> cut(piece.begin(), piece.end() - 2), longer = piece;
  longer.push_back(0);
  EXPECT_THROW(LeaveStreamOpen(cut), BuildError);
  EXPECT_THROW(LeaveStreamOpen(longer), BuildError);
  std::vector<uint8_t> garbage = Bytes(SampleRandom(100, 2));
  garbage[0] |= 7;  // block type 3 does not exist
  EXPECT_THROW(LeaveStreamOpen(garbage), BuildError);
}

// A whole file is stored when deflate does not make it shorter.
TEST(PieceDeflater, LimitRefusesWhatDoesNotShrink) {
  PieceDeflater d(12);
  std::vector<uint8_t> out;
  const std::string noise = SampleRandom(4000, 9), text = SampleText(4000, 9);
  EXPECT_FALSE(d.Deflate((const uint8_t*)noise.data(), noise.size(), true, noise.size(), out));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(d.Deflate((const uint8_t*)"x", 1, true, 1, out));
  ASSERT_TRUE(d.Deflate((const uint8_t*)text.data(), text.size(), true, text.size(), out));
  EXPECT_LT(out.size(), text.size());
}

TEST(PieceDeflater, LevelsOutsideLibdeflatesAreRefused) {
  EXPECT_THROW(PieceDeflater(13), BuildError);
  EXPECT_THROW(PieceDeflater(-1), BuildError);
}

// ---- The ordered pool ------------------------------------------------------------

struct PoolCase {
  unsigned workers;
  uint64_t budget;
  std::vector<uint64_t> costs;
};

// Jobs of random length; the test keeps its own count of what is in flight
// (from a job's start until the consumer is done with it, a span inside the
// pool's own), which must stay within the budget, a job dearer than the
// budget running alone.
TEST(OrderedPool, HandsJobsBackInOrderWithinTheBudget) {
  std::mt19937 rng(5);
  std::vector<uint64_t> mixed;
  for (int i = 0; i < 200; i++) mixed.push_back(1 + rng() % 40);
  const PoolCase cases[] = {
      {4, 100, mixed},
      {3, 10, {5, 5, 5, 30, 5, 5, 40, 1, 1, 1, 9, 9, 9}},  // some dearer than the whole budget
      {1, 50, mixed},
      {8, 1000, mixed},
  };
  for (const PoolCase& c : cases) {
    SCOPED_TRACE("workers " + std::to_string(c.workers) + " budget " + std::to_string(c.budget));
    std::atomic<uint64_t> inFlight{0}, peak{0};
    std::atomic<int> overBudget{0};
    std::vector<int> results(c.costs.size(), -1);
    std::vector<std::chrono::microseconds> delays;
    for (size_t i = 0; i < c.costs.size(); i++) delays.emplace_back(rng() % 300);
    {
      OrderedPool pool(
          c.costs.size(), c.workers, c.budget, [&](size_t i) { return c.costs[i]; },
          [&](size_t i, unsigned worker) {
            const uint64_t now = inFlight += c.costs[i];
            if (now > c.budget && now != c.costs[i]) overBudget++;
            uint64_t seen = peak;
            while (now > seen && !peak.compare_exchange_weak(seen, now)) {
            }
            std::this_thread::sleep_for(delays[i]);
            EXPECT_LT(worker, c.workers);
            results[i] = (int)i;
          });
      for (size_t i = 0; i < c.costs.size(); i++) {
        pool.Wait(i);
        EXPECT_EQ(results[i], (int)i);
        inFlight -= c.costs[i];
        pool.Release(i);
      }
    }
    EXPECT_EQ(overBudget, 0);
    EXPECT_GT(peak, 0u);
  }
}

// The consumer may stop half-way (a failure while writing): the pool ends
// without running every job and without hanging.
TEST(OrderedPool, StopsWhenTheConsumerGivesUp) {
  std::atomic<size_t> ran{0};
  {
    OrderedPool pool(
        1000, 4, 8, [](size_t) { return (uint64_t)1; },
        [&](size_t, unsigned) {
          ran++;
          std::this_thread::sleep_for(std::chrono::microseconds(200));
        });
    pool.Wait(0);
    pool.Release(0);
  }
  EXPECT_LT(ran, 1000u);
}

// ---- A folder's pieces ---------------------------------------------------------------

class EntryPiecesTest : public SfxTest {
 protected:
  // Files of every size around the piece size (f0 to f7; f5 is noise).
  std::vector<InputFile> Folder(size_t pieceSize) {
    const std::string dir = TempDir("pieces");
    std::vector<InputFile> files;
    const size_t sizes[] = {0, 1, pieceSize - 1, pieceSize, pieceSize + 1, 7 * pieceSize + 3, 100, 3000};
    for (size_t i = 0; i < sizeof sizes / sizeof *sizes; i++) {
      const std::string path = dir + "/f" + std::to_string(i);
      WriteFile(path, i == 5 ? SampleRandom(sizes[i], (uint32_t)i) : SampleText(sizes[i], (uint32_t)i));
      files.push_back(InputFile{path, sizes[i]});
    }
    return files;
  }

  // Every piece in order: its file, offset, length, whether stored, CRC and bytes.
  static std::string Drain(EntryPieces& pieces, size_t count) {
    std::string all;
    for (size_t i = 0; i < count; i++) {
      Piece p;
      PieceData d = pieces.Next(&p);
      all += std::to_string(p.file) + ":" + std::to_string(p.offset) + "+" + std::to_string(p.length) +
             (d.stored ? "s" : "d") + std::to_string(d.crc) + "=" + std::string(d.bytes.begin(), d.bytes.end());
    }
    return all;
  }
};

TEST_F(EntryPiecesTest, SameBytesWithAnyNumberOfWorkersWithinTheBudget) {
  const uint64_t pieceSize = 1000;
  std::vector<InputFile> files = Folder(pieceSize);
  const size_t count = CutIntoPieces(files, pieceSize).size();
  ASSERT_EQ(count, 0 + 1 + 1 + 1 + 2 + 8 + 1 + 3u);
  std::string first;
  for (unsigned workers : {1u, 2u, 5u}) {
    SCOPED_TRACE("workers " + std::to_string(workers));
    CompressionOptions o;
    o.workers = workers;
    o.pieceSize = pieceSize;
    o.budget = 2500;
    EntryPieces pieces(files, o);
    const std::string all = Drain(pieces, count);
    if (first.empty()) first = all;
    EXPECT_EQ(all, first);
    EXPECT_LE(pieces.PeakBytesInFlight(), o.budget);
  }
}

// What the writer gets for each file: a single piece stored when deflate
// does not shrink it, a larger file's pieces deflated into one stream, and
// with store every piece as it is; the CRCs are the files'.
TEST_F(EntryPiecesTest, PiecesMakeEachFile) {
  const uint64_t pieceSize = 1000;
  std::vector<InputFile> files = Folder(pieceSize);
  for (bool store : {false, true}) {
    SCOPED_TRACE(store ? "store" : "deflate");
    CompressionOptions o;
    o.store = store;
    o.workers = 3;
    o.pieceSize = pieceSize;
    EntryPieces pieces(files, o);
    for (size_t i = 0; i < files.size(); i++) {
      const InputFile& f = files[i];
      if (f.size == 0) continue;
      SCOPED_TRACE(f.path);
      const std::string body = SfxTest::ReadFile(f.path);
      std::string joined;
      uint32_t crc = (uint32_t)crc32(0, nullptr, 0);
      bool anyStored = false, allStored = true;
      for (uint64_t done = 0; done < f.size;) {
        Piece p;
        PieceData d = pieces.Next(&p);
        ASSERT_EQ(p.file, i);
        EXPECT_EQ(d.crc, (uint32_t)crc32(0, (const Bytef*)body.data() + p.offset, p.length));
        crc = (uint32_t)crc32_combine(crc, d.crc, p.length);
        joined.append(d.bytes.begin(), d.bytes.end());
        anyStored |= d.stored;
        allStored &= d.stored;
        done += p.length;
      }
      EXPECT_EQ(crc, (uint32_t)crc32(0, (const Bytef*)body.data(), (uInt)body.size()));
      EXPECT_EQ(anyStored, allStored);
      const bool shouldStore = store || i == 1;  // one byte never shrinks
      EXPECT_EQ(allStored, shouldStore);
      if (allStored) {
        EXPECT_EQ(joined, body);
      } else {
        std::string inflated;
        ASSERT_TRUE(ZlibInflateRaw(joined, &inflated));
        EXPECT_EQ(inflated, body);
      }
    }
  }
}

// A file that is no longer the size it had when the folder was read fails
// the piece that finds it out, when the writer comes to that piece.
TEST_F(EntryPiecesTest, FileOfAnotherSizeHasChanged) {
  const uint64_t pieceSize = 1000;
  std::vector<InputFile> files = Folder(pieceSize);
  for (int delta : {-1, +1}) {
    SCOPED_TRACE(delta);
    const InputFile& f = files[4];  // two pieces
    WriteFile(f.path, SampleText(f.size + delta, 4));
    CompressionOptions o;
    o.workers = 2;
    o.pieceSize = pieceSize;
    EntryPieces pieces(files, o);
    const size_t count = CutIntoPieces(files, pieceSize).size();
    Piece p;
    std::string failure;
    size_t handedOut = 0;
    try {
      for (; handedOut < count; handedOut++) pieces.Next(&p);
    } catch (const BuildError& error) {
      failure = error.what();
    }
    EXPECT_EQ(failure, f.path + " changed while it was being read");
    EXPECT_EQ(p.file, 4u);
    EXPECT_EQ(p.offset, pieceSize);  // its second piece finds it out
    EXPECT_EQ(handedOut, 4u);        // f1, f2, f3 and f4's first piece came before
  }
}

}  // namespace

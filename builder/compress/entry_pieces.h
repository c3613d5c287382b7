// builder/compress: a folder's files deflated in pieces on every core, in order.
//
// The data of a folder's files, read and deflated on every core, handed to
// the archive writer in the entries' order.
//
// Each file with data is cut into pieces of at most pieceSize bytes (most
// files are one piece). A pool of workers (OrderedPool) reads the pieces,
// computes their CRC-32 and deflates them (PieceDeflater); the writer takes
// them back in order. What a piece becomes depends only on its bytes, the
// level and where it lies in its file, never on the worker or the timing, so
// the archive is the same byte for byte with one worker or many.
//
// Memory: each worker holds one piece and its deflated form; finished pieces
// wait for the writer only as long as the pieces in flight hold at most
// budget bytes of file data. In all about (2 x workers x pieceSize + budget)
// bytes, however large the folder and its files.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <exception>
#include <memory>
#include <vector>

#include <string>

struct CompressionOptions {
  bool store = false;             // every file stored, not deflated (data that is compressed already)
  int level = 12;                 // libdeflate's level: 1 (fastest) to 12 (smallest)
  unsigned workers = 0;           // 0: one per processor the builder may run on
  uint64_t pieceSize = 4u << 20;  // larger files are deflated in pieces of this size
  uint64_t budget = 0;            // bytes of file data in flight; 0: 2 x workers x pieceSize
};

// The processors this process may run on (at least 1).
unsigned AvailableProcessors();

// A file to read, with the size it had when the folder was read.
struct InputFile {
  std::string path;
  uint64_t size = 0;
};

// A stretch of one file.
struct Piece {
  size_t file = 0;  // index in the file list
  uint64_t offset = 0;
  uint32_t length = 0;
  bool first = false, last = false;
};

// The pieces of every file with data, in the files' order.
std::vector<Piece> CutIntoPieces(const std::vector<InputFile>& files, uint64_t pieceSize);

struct PieceData {
  std::vector<uint8_t> bytes;  // what goes into the archive for this piece
  bool stored = false;         // bytes are the file's own; else deflate data
  uint32_t crc = 0;            // CRC-32 of the piece's file data
  std::exception_ptr failure;  // why the piece could not be read or deflated
};

class OrderedPool;
struct DeflateWorker;

class EntryPieces {
 public:
  // Starts the workers at once on the files, in their order (the entries'
  // order in the archive).
  EntryPieces(std::vector<InputFile> files, const CompressionOptions& options);
  ~EntryPieces();

  // The next piece in order (blocking until it is done); rethrows a failure
  // to read or deflate it. A single-piece file comes back deflated when that
  // is shorter than the file, else stored; the pieces of a larger file come
  // back deflated (the writer falls back to storing the whole file when
  // their sum is not shorter), and with --store every piece comes back
  // stored.
  PieceData Next(Piece* piece);

  // The most file data that was in flight at once, in bytes.
  uint64_t PeakBytesInFlight() const;

 private:
  void Run(size_t index, unsigned worker);

  CompressionOptions options_;
  const std::vector<InputFile> files_;
  std::vector<Piece> pieces_;
  std::vector<PieceData> results_;
  std::vector<std::unique_ptr<DeflateWorker>> workers_;
  size_t next_ = 0;
  std::unique_ptr<OrderedPool> pool_;  // last: its threads stop before the rest goes
};

// "... changed while it was being read", for a file whose size or data is
// not what it was.
[[noreturn]] void FileChanged(const std::string& path);

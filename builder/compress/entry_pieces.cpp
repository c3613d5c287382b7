#include "compress/entry_pieces.h"

#include <errno.h>
#include <fcntl.h>
#include <libdeflate.h>
#include <sched.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "compress/ordered_pool.h"
#include "compress/piece_deflate.h"
#include "io/build_error.h"

unsigned AvailableProcessors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return (unsigned)CPU_COUNT(&set);
  return std::max(1u, std::thread::hardware_concurrency());
}

void FileChanged(const std::string& path) { throw BuildError(path + " changed while it was being read"); }

std::vector<Piece> CutIntoPieces(const std::vector<InputFile>& files, uint64_t pieceSize) {
  std::vector<Piece> pieces;
  for (size_t i = 0; i < files.size(); i++) {
    for (uint64_t offset = 0; offset < files[i].size; offset += pieceSize) {
      Piece p;
      p.file = i;
      p.offset = offset;
      p.length = (uint32_t)std::min<uint64_t>(pieceSize, files[i].size - offset);
      p.first = offset == 0;
      p.last = offset + p.length == files[i].size;
      pieces.push_back(p);
    }
  }
  return pieces;
}

// What a worker thread keeps from piece to piece.
struct DeflateWorker {
  std::unique_ptr<PieceDeflater> deflater;  // none with --store
  std::vector<uint8_t> input;
};

namespace {

// Reads exactly the piece, and for a file's last piece makes sure that the
// file ends there: a file that is shorter or longer than it was when the
// folder was read has changed. The last piece asks for one byte more in the
// same read (into has room for it), which comes back only from a longer file;
// a read that stops short at the piece's end has met the file's end.
void ReadPiece(const std::string& path, const Piece& p, uint8_t* into) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw BuildError("cannot open " + path + ": " + strerror(errno));
  const size_t wanted = p.length + (p.last ? 1 : 0);
  size_t got = 0;
  bool failed = false;
  while (got < wanted) {
    ssize_t n = pread(fd, into + got, wanted - got, (off_t)(p.offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed = n < 0;
      break;
    }
    got += (size_t)n;
    if (got >= p.length) break;
  }
  const int readErrno = errno;
  close(fd);
  if (failed) throw BuildError("cannot read " + path + ": " + strerror(readErrno));
  if (got != p.length) FileChanged(path);
}

}  // namespace

EntryPieces::EntryPieces(std::vector<InputFile> files, const CompressionOptions& options)
    : options_(options), files_(std::move(files)), pieces_(CutIntoPieces(files_, options.pieceSize)) {
  if (!options_.workers) options_.workers = AvailableProcessors();
  if (!options_.budget) options_.budget = 2 * options_.workers * options_.pieceSize;
  results_.resize(pieces_.size());
  for (unsigned w = 0; w < options_.workers; w++) workers_.emplace_back(new DeflateWorker);
  if (!options_.store)  // a bad level shows here, before any thread starts
    for (auto& w : workers_) w->deflater.reset(new PieceDeflater(options_.level));
  pool_.reset(new OrderedPool(
      pieces_.size(), options_.workers, options_.budget, [this](size_t i) { return (uint64_t)pieces_[i].length; },
      [this](size_t i, unsigned worker) { Run(i, worker); }));
}

EntryPieces::~EntryPieces() { pool_.reset(); }

void EntryPieces::Run(size_t index, unsigned worker) {
  const Piece& p = pieces_[index];
  PieceData& r = results_[index];
  DeflateWorker& w = *workers_[worker];
  try {
    if (w.input.size() < p.length + 1u) w.input.resize(p.length + 1u);
    ReadPiece(files_[p.file].path, p, w.input.data());
    r.crc = (uint32_t)libdeflate_crc32(0, w.input.data(), p.length);
    const bool whole = p.first && p.last;
    // A whole file is stored unless deflating makes it shorter; the pieces
    // of a larger file are always deflated, and the writer decides.
    if (options_.store || !w.deflater->Deflate(w.input.data(), p.length, p.last, whole ? p.length : 0, r.bytes)) {
      r.bytes.assign(w.input.begin(), w.input.begin() + p.length);
      r.stored = true;
    }
  } catch (...) {
    r.failure = std::current_exception();
  }
}

PieceData EntryPieces::Next(Piece* piece) {
  const size_t index = next_++;
  pool_->Wait(index);
  PieceData r = std::move(results_[index]);
  *piece = pieces_[index];
  pool_->Release(index);
  if (r.failure) std::rethrow_exception(r.failure);
  return r;
}

uint64_t EntryPieces::PeakBytesInFlight() const { return pool_->PeakCost(); }

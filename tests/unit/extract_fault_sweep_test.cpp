// The fault sweep: a whole run over a representative archive (stored and
// deflated entries, an AES one, a traditionally encrypted one, folders, data
// descriptors), made by 7z and Info-ZIP zip, once to count the calls through the seam, then once per call
// with that call failing. Reads and writes move many records, chunks or
// blocks at a time, so each one also comes back short in every place where
// the logic could meet a short one: before each record, each part of a
// record and each 2048-byte chunk of entry data that a read holds, before
// each block that a write holds, and one byte before the call's end. After
// every run: the run guard caught it (never the start-up guard), with exactly
// one box or none; nothing outside the Unzip To folder changed; the file that
// was there before and was not confirmed for overwrite is as it was; every
// file the run completed has the right contents, at most the one in hand when
// the fault struck is cut short; and ASan sees no leak or overrun.
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "extract_fixture.h"

namespace {

const char kPassword[] = "sweep-secret";

// Where the fixture's files come from, with their contents.
std::map<std::string, std::string> SourceFiles() {
  std::string text, binary;
  for (int i = 0; i < 3000; i++) text += "line " + std::to_string(i * 7919 % 1000) + " of the sweep\n";
  for (int i = 0; i < 70000; i++) binary += (char)((i * 131 + i / 7) & 0xFF);
  return {{"readme.txt", text},
          {"bin/data.bin", binary},
          {"bin/empty.bin", ""},
          {"deep/a/b/c.txt", "deep\n"},
          {"keep.txt", "from the archive\n"},
          {"secret.txt", text.substr(0, 5000)},
          {"aes.bin", binary.substr(0, 9000)}};
}

uint32_t LeAt(const std::string& bytes, size_t at, int size) {
  uint32_t v = 0;
  for (int i = size - 1; i >= 0; i--) v = (v << 8) | (uint8_t)bytes[at + i];
  return v;
}

// Where the walk reads one record (or part of one, or a chunk of entry data)
// and the next begins: every archive offset at which a read-ahead that comes
// back short makes a different read of the walk the short one.
std::set<long> ReadBoundaries(const std::string& zip) {
  std::set<long> cuts;
  size_t p = 0;
  while (p + 4 <= zip.size()) {
    uint32_t signature = LeAt(zip, p, 4);
    cuts.insert({(long)p, (long)p + 4});
    if (signature == 0x04034B50) {  // a local header, its name, extra field and data
      uint32_t flags = LeAt(zip, p + 6, 2), method = LeAt(zip, p + 8, 2), compressed = LeAt(zip, p + 18, 4);
      size_t name = p + 30, extra = name + LeAt(zip, p + 26, 2), data = extra + LeAt(zip, p + 28, 2);
      cuts.insert({(long)name, (long)extra, (long)data});
      size_t chunks = data + ((flags & 1) ? 12 : 0), end = data + compressed;  // behind the encryption header
      if (method == 99) {  // AES-256: behind the salt and verifier, and the code after the data
        chunks = data + 18;
        end -= 10;
        cuts.insert((long)end);
      }
      for (size_t at = chunks; at < end; at += 2048) cuts.insert((long)at);
      p = data + compressed + ((flags & 8) ? 16 : 0);
    } else if (signature == 0x02014B50) {  // a central record and its name
      size_t name = p + 46, rest = name + LeAt(zip, p + 28, 2);
      cuts.insert({(long)name, (long)rest});
      p = rest + LeAt(zip, p + 30, 2) + LeAt(zip, p + 32, 2);
    } else {  // the end record
      cuts.insert((long)p + 22);
      break;
    }
  }
  return cuts;
}

class FaultSweepTest : public ExtractTest {
 protected:
  void SetUp() override {
    ExtractTest::SetUp();
    files_ = SourceFiles();
    std::string src = TempDir("sweep-src");
    for (const auto& [name, data] : files_) {
      std::filesystem::create_directories(std::filesystem::path(src + "/" + name).parent_path());
      std::ofstream(src + "/" + name, std::ios::binary) << data;
    }
    std::filesystem::create_directories(src + "/empty-folder");
    // An AES-256 entry (stored, 5 chunks) by 7z first; then descriptors on
    // every plain entry, .bin files stored, then one entry with the
    // traditional encryption.
    std::string zip = src + "/sweep.zip";
    std::string aes =
        "cd '" + src + "' && 7z a -tzip -bd -bso0 -mx=0 -mem=AES256 -p" + kPassword + " sweep.zip aes.bin";
    ASSERT_EQ(system(aes.c_str()), 0);
    std::string plain = "cd '" + src + "' && zip -q -r -fd -n .bin sweep.zip readme.txt bin deep keep.txt empty-folder";
    std::string secret = "cd '" + src + "' && zip -q -P " + kPassword + " sweep.zip secret.txt";
    ASSERT_EQ(system(plain.c_str()), 0);
    ASSERT_EQ(system(secret.c_str()), 0);
    std::ifstream in(zip, std::ios::binary);
    archive_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // One run from scratch: the folder holds only the file the user keeps.
  int RunOnce(PosixCall call, int nth, long result) {
    StartOver(archive_);
    std::filesystem::create_directories(Host("out"));
    std::ofstream(Host("out/keep.txt"), std::ios::binary) << kKept;
    std::ofstream(Host("outside.txt"), std::ios::binary) << "outside";
    static char password[sizeof kPassword];
    memcpy(password, kPassword, sizeof kPassword);
    state.password = password;
    state.overwriteAll = FALSE;  // the cautious user answers No
    if (nth > 0) PosixInjectFault(call, nth, result);
    int code = Run();
    state.password = nullptr;
    return code;
  }

  // Every check that holds after any run, faulty or not.
  void CheckAfterRun(int code, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_TRUE(code == 0 || code == 1 || code == 2) << code;
    // A completed run may have asked about keep.txt; an aborted one shows
    // its one box (after that question, when it came first).
    size_t boxes = PosixTranscript().size();
    if (code == 0) {
      EXPECT_LE(boxes, 1u);
    } else {
      EXPECT_GE(boxes, 1u);
      EXPECT_LE(boxes, 2u);
    }
    // Nothing outside the folder: the archive and the marker file, as they were.
    std::vector<std::string> outside;
    for (const std::string& path : Tree())
      if (path.rfind("out/", 0) != 0 && path != "setup.exe" && path != "outside.txt") outside.push_back(path);
    EXPECT_EQ(outside, std::vector<std::string>{});
    EXPECT_EQ(ReadFile(Host("outside.txt")), "outside");
    EXPECT_EQ(ReadFile(Host("out/keep.txt")), kKept);
    int partial = 0;
    for (const auto& [name, data] : files_) {
      if (name == "keep.txt") continue;
      std::string path = Host("out/" + name);
      if (!std::filesystem::exists(path)) {
        EXPECT_NE(code, 0) << name << " missing after a completed run";
        continue;
      }
      std::string got = ReadFile(path);
      if (got == data) continue;
      // Only the file in hand when the run stopped may differ: cut short,
      // or, when a skipped seek made the run read the wrong bytes, with
      // other bytes, which the CRC check then reports as damaged.
      EXPECT_NE(code, 0) << name << " differs after a completed run";
      if (data.compare(0, got.size(), got) != 0) {
        EXPECT_EQ(PosixTranscript().back().text.rfind("ZIP damaged: file ", 0), 0u)
            << name << " holds bytes that are not its own, and no box says so";
      }
      partial++;
    }
    EXPECT_LE(partial, 1);
  }

  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  static constexpr const char* kKept = "the user's own file";
  std::map<std::string, std::string> files_;
  std::string archive_;
};

TEST_F(FaultSweepTest, EveryCallFailingInTurn) {
  // The run without faults: complete, and the calls it makes counted.
  int code = RunOnce(PosixCall::Open, 0, 0);
  ASSERT_EQ(code, 0) << (PosixTranscript().empty() ? "" : PosixTranscript()[0].text);
  CheckAfterRun(code, "no fault");
  std::map<PosixCall, int> counts;
  const PosixCall kinds[] = {PosixCall::Open, PosixCall::Create, PosixCall::Read,      PosixCall::Write,
                             PosixCall::Seek, PosixCall::Alloc,  PosixCall::CreateDir, PosixCall::FileTime};
  for (PosixCall kind : kinds) counts[kind] = PosixCallCount(kind);
  std::map<PosixCall, std::vector<UINT>> sizes = {{PosixCall::Read, PosixRequestSizes(PosixCall::Read)},
                                                  {PosixCall::Write, PosixRequestSizes(PosixCall::Write)}};
  // The reads follow one another through the archive: the only seek is the
  // one that puts the walk at its start (offset 0).
  ASSERT_EQ(counts[PosixCall::Seek], 1);
  std::vector<long> readAt = {0};
  for (UINT asked : sizes[PosixCall::Read]) readAt.push_back(readAt.back() + (long)asked);
  const std::set<long> boundaries = ReadBoundaries(archive_);
  EXPECT_GT(boundaries.size(), 40u);
  EXPECT_GT(counts[PosixCall::Read], 1);
  EXPECT_GT(counts[PosixCall::Write], 5);
  EXPECT_GT(counts[PosixCall::CreateDir], 3);
  // The data moves in calls of several blocks, so that a short call can cut
  // a run of blocks in the middle.
  EXPECT_GT(*std::max_element(sizes[PosixCall::Write].begin(), sizes[PosixCall::Write].end()), 4u * 2048);
  EXPECT_GT(*std::max_element(sizes[PosixCall::Read].begin(), sizes[PosixCall::Read].end()), 4u * 2048);

  int swept = 0;
  for (PosixCall kind : kinds) {
    for (int nth = 1; nth <= counts[kind]; nth++) {
      // Failing outright; reads also coming back short before each read of
      // the walk they hold, writes before each block, both one byte short.
      std::set<long> results = {-1};
      if (kind == PosixCall::Read || kind == PosixCall::Write) {
        long asked = (long)sizes[kind][nth - 1];
        if (kind == PosixCall::Write) {
          for (long at = 0; at < asked; at += 2048) results.insert(at);
        } else {
          long from = readAt[nth - 1];
          for (auto b = boundaries.lower_bound(from); b != boundaries.end() && *b < from + asked; ++b)
            results.insert(*b - from);
        }
        if (asked > 0) results.insert(asked - 1);
      }
      for (long result : results) {
        std::string what =
            "call kind " + std::to_string((int)kind) + " #" + std::to_string(nth) + " result " + std::to_string(result);
        code = RunOnce(kind, nth, result);
        CheckAfterRun(code, what);
        swept++;
        if (HasFailure()) {
          ADD_FAILURE() << "stopped at " << what;
          return;
        }
      }
    }
  }
  RecordProperty("fault_points", swept);
  printf("fault sweep: %d fault points\n", swept);
}

}  // namespace

// sorvex-build's output file holds appended bytes back in memory: whatever
// mix of appends, overwrites, read-backs and truncations the writer makes,
// the file must end up as if every call had gone straight to it, and the
// file must hold everything written whenever it is opened by name.
#include <gtest/gtest.h>
#include <stdio.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "io/file_io.h"

namespace {

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// length bytes from a random place in a pool of random bytes.
std::string Noise(std::mt19937& rng, size_t length) {
  static const std::string pool = [] {
    std::mt19937 fill(99);
    std::string p(3u << 20, '\0');
    for (char& c : p) c = (char)(fill() & 0xFF);
    return p;
  }();
  return pool.substr(rng() % (pool.size() - length + 1), length);
}

class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/sorvex-output-file-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
  }
  void TearDown() override { (void)system(("rm -rf '" + folder_ + "'").c_str()); }
  std::string folder_;
};

// Random calls against a plain string that takes each call at once. Sizes
// reach past the megabyte that is held back, so that appends go to the file
// both through the held bytes and around them, and overwrites fall inside
// them, before them, across their start and past the end.
TEST_F(OutputFileTest, EndsAsIfEveryCallWentStraightToTheFile) {
  for (uint32_t seed = 1; seed <= 3; seed++) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    const std::string destination = folder_ + "/out" + std::to_string(seed);
    OutputFile out(destination);
    std::string model;  // the file's bytes
    uint64_t position = 0;
    auto size = [&](uint32_t largest) {  // mostly small, now and then large
      return (size_t)(rng() % 4 == 0 ? rng() % largest : rng() % 300);
    };
    for (int step = 0; step < 200; step++) {
      SCOPED_TRACE(step);
      const uint32_t what = rng() % 10;
      if (what < 5) {
        const std::string bytes = Noise(rng, size(2600000));
        out.Write(bytes.data(), bytes.size());
        if (model.size() < position + bytes.size()) model.resize(position + bytes.size());
        model.replace(position, bytes.size(), bytes);
        position += bytes.size();
      } else if (what < 8) {
        const uint64_t offset = position ? rng() % (position + 100) : 0;
        const std::string bytes = Noise(rng, size(1500000));
        out.WriteAt(offset, bytes.data(), bytes.size());
        if (model.size() < offset + bytes.size()) model.resize(offset + bytes.size());
        model.replace(offset, bytes.size(), bytes);
      } else if (what < 9 && !model.empty()) {
        const uint64_t offset = rng() % model.size();
        const size_t length = std::min<size_t>(size(1500000), model.size() - offset);
        std::string got(length, '\0');
        out.ReadAt(offset, &got[0], length);
        ASSERT_EQ(got, model.substr(offset, length));
      } else if (position > 0) {
        position = rng() % position;
        out.TruncateTo(position);
        model.resize(position);
      }
      ASSERT_EQ(out.position(), position);
      if (step % 25 == 0) {
        ASSERT_EQ(Contents(out.temporaryPath()), model);
      }
    }
    ASSERT_EQ(Contents(out.temporaryPath()), model);
    out.Commit();
    EXPECT_EQ(Contents(destination), model);
  }
}

// A small file is held back whole: opened by name it must be all there, and
// a header rewritten in place must be the new one.
TEST_F(OutputFileTest, FileOpenedByNameHoldsWhatWasWritten) {
  OutputFile out(folder_ + "/small");
  out.Write(std::string("header: old\n"));
  out.Write(std::string("data\n"));
  out.WriteAt(8, "new", 3);
  EXPECT_EQ(Contents(out.temporaryPath()), "header: new\ndata\n");
  out.Write(std::string("more\n"));
  out.Commit();
  EXPECT_EQ(Contents(folder_ + "/small"), "header: new\ndata\nmore\n");
}

}  // namespace

// Damaged copies of a valid input, for the tests that a reader never looks
// outside what it is given: every prefix and every single-bit change. Each
// copy is a heap buffer of its own, exactly as long as the copy (no
// terminator after it, never inside an object), handed to the reader as a
// view, so that ASan reports a read even one byte past its end.
#pragma once

#include <string.h>

#include <memory>
#include <string>
#include <string_view>

// What was done to a copy: cut to `at` bytes, or bit `at` flipped (bit 0 is
// the lowest bit of the first byte).
struct Damage {
  bool cut;
  size_t at;
  std::string Text() const { return (cut ? "cut to " : "bit flipped: ") + std::to_string(at); }
};

// Calls read(std::string_view copy, Damage what) for every prefix of whole
// (shorter than whole) and for every single-bit change of it.
template <typename Read>
void ForEachDamagedCopy(const std::string& whole, Read read) {
  auto readCopy = [&read](const char* bytes, size_t size, Damage what) {
    std::unique_ptr<char[]> copy(new char[size]);
    memcpy(copy.get(), bytes, size);
    read(std::string_view(copy.get(), size), what);
  };
  for (size_t size = 0; size < whole.size(); size++) readCopy(whole.data(), size, Damage{true, size});
  std::string flipped = whole;
  for (size_t bit = 0; bit < whole.size() * 8; bit++) {
    flipped[bit / 8] ^= (char)(1 << (bit % 8));
    readCopy(flipped.data(), flipped.size(), Damage{false, bit});
    flipped[bit / 8] ^= (char)(1 << (bit % 8));
  }
}

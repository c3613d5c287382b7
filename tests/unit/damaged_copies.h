// Damaged copies of a valid input, for the tests that a reader never looks
// outside what it is given: every prefix and every single-bit change. Each
// copy is a heap buffer of its own, just as long as it says (short ones
// excepted, which live inside the string), so that ASan sees a read past
// its end.
#pragma once

#include <string>

template <typename Read>
void ForEachDamagedCopy(const std::string& whole, Read read) {
  for (size_t size = 0; size < whole.size(); size++) {
    std::string cut = whole.substr(0, size);
    cut.shrink_to_fit();
    read(cut);
  }
  for (size_t bit = 0; bit < whole.size() * 8; bit++) {
    std::string flipped = whole;
    flipped[bit / 8] ^= (char)(1 << (bit % 8));
    read(flipped);
  }
}

// Fuzz target: the lookup-table builder over any list of code lengths.
// Every result must be one the builder promises (0, 1, 2), a width within
// bounds, and for a complete or incomplete code, tables that decode every
// bit pattern of the root width to a slot that names a known operation.
#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include "codec/inflate.h"
#include "platform/posix/posix_control.h"
#include "state/extract_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  ResetExtractState();
  PosixResetPlatform();
  unsigned s = data[0] % (HUFT_MAX_SYMBOLS + 1);
  int width = 1 + data[1] % 12;
  data += 2;
  size -= 2;
  unsigned n = size > HUFT_MAX_SYMBOLS ? HUFT_MAX_SYMBOLS : (unsigned)size;
  if (n == 0) return 0;
  std::vector<uint16_t> lengths(n), bases(HUFT_MAX_SYMBOLS, 3), extras(HUFT_MAX_SYMBOLS, 1);
  for (unsigned i = 0; i < n; i++) lengths[i] = data[i] % (HUFT_MAX_LENGTH + 1);
  HuftEntry* root = nullptr;
  int result = BuildHuftTable(lengths.data(), n, s, bases.data(), extras.data(), &root, &width);
  if (result < 0 || result > 2) abort();
  if (result == 2 && root) abort();
  if (root) {
    if (width < 1 || width > HUFT_MAX_LENGTH) abort();
    for (unsigned pattern = 0; pattern < (1u << width); pattern++) {
      uint8_t op = root[pattern].op;
      if (!(op <= 13 || op == HUFT_END_OF_BLOCK || op == HUFT_LITERAL || (op >= 17 && op <= 32) || op == HUFT_INVALID))
        abort();
    }
  }
  FreeHuftTable(root);
  return 0;
}

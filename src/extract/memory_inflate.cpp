// The in-memory decompression protocol: the Inflater run over bytes in
// memory into memory, through the same input stream and output stage that
// serve an entry, switched to memory mode.
#include "extract/memory_inflate.h"

#include "codec/inflate.h"
#include "state/extract_state.h"

int InflateIntoMemory(const BYTE* packed, int32_t packedSize, BYTE* out) {
  // The input stream hands out the bytes at inputPos, all of them unread;
  // the output stage lets stagePos run on through out. No entry is being
  // read, so the stream has no file data to fall back on.
  state.inputPos = packed;
  state.inputLeft = packedSize;
  state.compressedLeft = 0;
  state.stagePos = out;
  state.stageCount = 0;
  state.memoryMode = TRUE;
  int result = Inflate();
  state.memoryMode = FALSE;
  state.inputPos = nullptr;
  return result;
}

// ZIP64 in local headers and the walk over the ZIP64 end records.
//
// Sizes are trusted as they stand, as the 32-bit ones are: a size past the
// end of the file is found where the data is skipped or read. Every count
// that a 64-bit size reaches is 64-bit, so no size wraps round onto a
// smaller one.
#include "extract/zip64.h"

#include "extract/input_stream.h"
#include "extract/spanned.h"
#include "format/zip_records.h"
#include "services/fatal.h"
#include "state/extract_state.h"

enum { ZIP64_VALUE_SIZE = 8 };

UINT TakeZip64Field(UINT size) {
  BYTE values[2 * ZIP64_VALUE_SIZE];
  UINT count = size / ZIP64_VALUE_SIZE;
  if (count > 2) count = 2;
  UINT bytes = count * ZIP64_VALUE_SIZE;
  if (ReadArchive(values, bytes) != bytes) ReadError(READ_ERROR_LOCAL_HEADER);
  state.entryZip64 = TRUE;
  state.zip64Count = (int)count;
  for (UINT i = 0; i < count; i++) state.zip64Values[i] = ReadLe64(values + i * ZIP64_VALUE_SIZE);
  return size - bytes;
}

bool ResolveEntrySizes(const BYTE* localHeader, uint64_t* uncompressed, uint64_t* compressed) {
  uint64_t sizes[2] = {ReadLe32(localHeader + LH_UNCOMPRESSED), ReadLe32(localHeader + LH_COMPRESSED)};
  bool resolved = ResolveZip64Sizes(sizes, state.zip64Values, state.entryZip64 ? state.zip64Count : 0);
  *uncompressed = sizes[0];
  *compressed = sizes[1];
  return resolved;
}

bool IsZip64Signature(const BYTE* signature, BYTE last) {
  return signature[0] == state.sigEnd[0] && signature[1] == state.sigEnd[1] && signature[2] == 6 &&
         signature[3] == last;
}

bool SkipZip64Record(const BYTE* signature) {
  if (IsZip64Signature(signature, ZIP64_LOCATOR_LAST)) {
    SkipArchiveBytes(ZIP64_LOCATOR_SIZE);
    return true;
  }
  if (!IsZip64Signature(signature, ZIP64_END_LAST)) return false;
  BYTE size[ZIP64_END_SIZE_FIELD];
  if (ReadArchive(size, sizeof size) != sizeof size) ReadError(READ_ERROR_END_RECORD);
  // A size past the end of the file is the invalid-header error of the skip.
  SkipArchiveBytes(ReadLe64(size));
  return true;
}

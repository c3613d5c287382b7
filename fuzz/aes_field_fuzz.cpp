// Fuzz target: the AES field (0x9901) of an entry and the cipher behind it.
// The input is an extra field, walked record by record as the stub walks a
// local header's: every 0x9901 record goes to ParseAesField, which may take
// only a 7-byte record of version 1 or 2, "AE" and strength 1 to 3, and must
// then report exactly those bytes. The bytes after the extra field (its
// length is the input's first two bytes) are an entry's data for the first
// record taken: its salt and verifier start the cipher with a fixed
// password, and when they fit, the rest is decrypted and its last 10 bytes
// checked as the code. Nothing may crash, read past the input, or leave
// keys behind.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "codec/zip_aes.h"
#include "format/byte_order.h"
#include "state/extract_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t extraLength = ReadLe16(data);
  data += 2, size -= 2;
  if (extraLength > size) extraLength = size;
  ResetExtractState();
  static char password[] = "fuzz";
  AesField taken = {0, 0, 0};
  for (size_t at = 0; extraLength - at >= 4;) {
    size_t length = ReadLe16(data + at + 2);
    if (length > extraLength - at - 4) break;
    if (ReadLe16(data + at) == AES_EXTRA_ID) {
      const uint8_t* field = data + at + 4;
      AesField parsed = {0, 0, 0};
      if (ParseAesField(field, (uint32_t)length, &parsed)) {
        if (length != AES_EXTRA_SIZE || (parsed.version != 1 && parsed.version != 2) || field[2] != 'A' ||
            field[3] != 'E' || parsed.strength < 1 || parsed.strength > 3 || parsed.strength != field[4] ||
            parsed.method != ReadLe16(field + 5))
          abort();  // a field taken that cannot be decrypted, or read wrongly
        if (!taken.version) taken = parsed;
      } else if (parsed.version || parsed.strength || parsed.method) {
        abort();  // a refused field must leave the result alone
      }
    }
    at += 4 + length;
  }
  if (!taken.version) return 0;
  const uint8_t* entry = data + extraLength;
  size_t entrySize = size - extraLength, front = AesSaltSize(taken.strength) + AES_VERIFIER_SIZE;
  if (entrySize < front + AES_CODE_SIZE) return 0;
  if (ZipAesBegin(password, 4, entry, taken.strength) == 0) {
    uint32_t count = (uint32_t)(entrySize - front - AES_CODE_SIZE);
    uint8_t* copy = (uint8_t*)malloc(count + 1);
    memcpy(copy, entry + front, count);
    ZipAesDecrypt(copy, count);
    ZipAesCheckCode(entry + front + count);
    free(copy);
  }
  // The code's check wipes the cipher; a refused verifier never set it up.
  const uint8_t* keys = (const uint8_t*)&state.zipAes;
  for (size_t i = 0; i < sizeof state.zipAes; i++)
    if (keys[i]) abort();
  return 0;
}

/*
 * Finds an entry's AES extra field and turns it into the encryption name that --list shows.
 */
#include "zip/aes_field.h"

#include "format/byte_order.h"

bool FindAesField(const std::string& extra, AesField* field) {
  const uint8_t* p = (const uint8_t*)extra.data();
  size_t at = 0;
  while (extra.size() - at >= 4) {
    size_t length = ReadLe16(p + at + 2);
    // A record whose stated length runs past the end stops the scan, so a truncated tail is never
    // parsed.
    if (length > extra.size() - at - 4) break;
    if (ReadLe16(p + at) == AES_EXTRA_ID && ParseAesField(p + at + 4, (uint32_t)length, field)) return true;
    at += 4 + length;
  }
  return false;
}

std::string EncryptionName(const ZipEntry& e) {
  if (!e.IsEncrypted() && e.method != ZIP_METHOD_AES) return "none";
  AesField field;
  if (e.method != ZIP_METHOD_AES) return "traditional (weak)";
  if (!FindAesField(e.centralExtra, &field)) return "method 99 without a usable 0x9901 field";
  // The strength maps to a key size: strength 3 gives 64 + 192 = 256.
  return "AES-" + std::to_string(64 + 64 * field.strength) + ", AE-" + std::to_string(field.version);
}

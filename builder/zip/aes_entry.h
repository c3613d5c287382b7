// builder/zip: reading and writing ZIP archives, entry names included.
//
// The builder's encryption of entries in the AE-2 form (method 99, extra
// field 0x9901, 256-bit keys) with OpenSSL's libcrypto.
#pragma once

#include <stdint.h>

#include <string>

#include "io/file_io.h"
#include "zip/aes_field.h"
#include "zip/zip_model.h"

// The password for --encrypt: the first line of the file (without its line
// end). Refused when the file cannot be read or the line is empty.
std::string ReadPasswordFile(const std::string& path);

// Encrypts entries in AE-2 form with 256-bit keys under one password, a
// fresh salt from the system's random generator for each entry.
class AesEncryptor {
 public:
  explicit AesEncryptor(const std::string& password) : password_(password) {}
  ~AesEncryptor();
  AesEncryptor(const AesEncryptor&) = delete;
  AesEncryptor& operator=(const AesEncryptor&) = delete;

  // Before the entry's local header is written: adds the 0x9901 field to
  // both extra fields (its method is filled in by Seal).
  void Prepare(ZipEntry& e);
  // The entry's compressed bytes lie in out from dataStart to the end:
  // replaces them with salt, verifier, encrypted bytes and authentication
  // code, and makes e an AE-2 entry (method 99 with the real method in its
  // field, flag bit 0, CRC-32 0, compressed size grown by kOverhead). The
  // caller writes the local header again.
  void Seal(OutputFile& out, ZipEntry& e, uint64_t dataStart);

  // The bytes that Seal adds to an entry.
  static const uint32_t kOverhead;

 private:
  std::string password_;
};

// builder/zip: reading and writing ZIP archives, entry names included.
//
// AES entries in the AE-1/AE-2 form (method 99, extra field 0x9901) as the
// builder reads them from an input archive and names them in --list.
#pragma once

#include <string>

#include "codec/zip_aes.h"
#include "zip/zip_model.h"

// The first 0x9901 field of extra that can be decrypted; false when none.
bool FindAesField(const std::string& extra, AesField* field);

// What --list shows of an entry: "none", "traditional (weak)", or
// "AES-256, AE-2" and the like.
std::string EncryptionName(const ZipEntry& e);

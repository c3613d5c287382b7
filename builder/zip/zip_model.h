// builder/zip: reading and writing ZIP archives, entry names included.
//
// The archive as the builder handles it: a list of entries in file order and
// the archive comment, independent of where the entries come from (an input
// ZIP or a folder) and of where they end up in the output.
//
// The stub reads an archive front to back, driven only by the local headers
// (it never looks at the central directory). The builder therefore always
// writes the archive afresh: local headers carry the real CRC-32 and sizes
// (taken from the central directory, which is authoritative for entries
// written with a data descriptor), a data descriptor is written in its signed
// form exactly when flag bit 3 is set, and the entries follow one another
// without gaps. The compressed data is copied unchanged. ZIP64 records are
// written only where a value does not fit its 32-bit field: an entry of
// 4 GiB or more (both sizes then in its local header's ZIP64 field and its
// descriptor 64-bit), an offset past 4 GiB, more than 65,534 entries.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

// What the stub can extract.
enum : uint32_t {
  ZIP_MAX_NAME = 65535,      // all that a name field holds
  ZIP_MAX_ENTRIES = 0xFFFF,  // more (and 0xFFFF itself) go in the ZIP64 end record
  ZIP64_MARK = 0xFFFFFFFF,   // a 32-bit size or offset that stands in a ZIP64 record
  ZIP_METHOD_STORED = 0,
  ZIP_METHOD_DEFLATED = 8,
  ZIP_METHOD_AES = 99,  // AE-x encryption: the real method is in its extra field
  ZIP_FLAG_ENCRYPTED = 0x0001,
  ZIP_FLAG_DESCRIPTOR = 0x0008,
  ZIP_FLAG_STRONG_ENCRYPTION = 0x0040,
  ZIP_FLAG_MASKED_HEADERS = 0x2000,
};

// Record signatures and fixed sizes (PKWARE's application note).
enum : uint32_t {
  ZIP_SIG_LOCAL = 0x04034b50,
  ZIP_SIG_CENTRAL = 0x02014b50,
  ZIP_SIG_END = 0x06054b50,
  ZIP_SIG_DESCRIPTOR = 0x08074b50,
  ZIP_SIG_ZIP64_LOCATOR = 0x07064b50,
  ZIP_SIG_ZIP64_END = 0x06064b50,
  ZIP_LOCAL_SIZE = 30,
  ZIP_CENTRAL_SIZE = 46,
  ZIP_END_SIZE = 22,
  ZIP_DESCRIPTOR_SIZE = 16,
  ZIP_ZIP64_LOCATOR_SIZE = 20,
  ZIP_ZIP64_END_SIZE = 56,
  ZIP_EXTRA_ZIP64 = 0x0001,
};

struct ZipEntry {
  std::string name;
  // Local-header fields (crc and sizes are the true values).
  uint16_t versionNeeded = 20;
  uint16_t flags = 0;
  uint16_t method = ZIP_METHOD_STORED;
  uint16_t dosTime = 0;
  uint16_t dosDate = 0;
  uint32_t crc = 0;
  uint64_t compressedSize = 0;
  uint64_t uncompressedSize = 0;
  std::string localExtra;
  // Central-directory fields.
  uint16_t versionMadeBy = 20;
  uint16_t internalAttributes = 0;
  uint32_t externalAttributes = 0;
  std::string centralExtra;
  std::string comment;

  // Where the data comes from: an input archive keeps the offset of the
  // compressed data in its image; a folder entry names its file (empty for a
  // folder entry, which has no data).
  uint64_t sourceOffset = 0;
  std::string sourcePath;

  // Offset of the local header. In an archive read from a file: where it is
  // in that file; once written: where it is in the output.
  uint64_t localOffset = 0;

  // Whether the sizes stand in ZIP64 fields (decided before the local header
  // is written: a size that may reach 0xFFFFFFFF).
  bool zip64 = false;

  bool IsFolder() const { return !name.empty() && (name.back() == '/' || name.back() == '\\'); }
  bool HasDescriptor() const { return (flags & ZIP_FLAG_DESCRIPTOR) != 0; }
  bool IsEncrypted() const { return (flags & ZIP_FLAG_ENCRYPTED) != 0; }
};

struct ZipArchive {
  std::vector<ZipEntry> entries;  // in the order of their local headers
  std::string comment;
};

// An entry name for messages: in double quotes, control characters and bytes
// above 0x7E as \xNN (names are in a Windows code page, not the terminal's).
std::string Quoted(const std::string& name);

// Refuses names the stub cannot extract: empty, longer than a ZIP name field
// holds, or refused by the stub's own name rule (a NUL inside, characters no
// Windows file name holds, device names, nothing left after cleaning, a part
// longer than Windows takes for one name or the whole longer than it takes
// for a path; every such
// entry is named with its reason in one error). Warns about names that would
// escape the target folder (the stub confines them itself) or that Windows
// would show differently. where names the input.
void CheckEntryNames(const std::string& where, const ZipArchive& archive);
[[noreturn]] void RefuseLongName(const std::string& where, const std::string& name);

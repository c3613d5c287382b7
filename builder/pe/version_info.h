// builder/pe: the stub's PE image and its resources, the stub CRC and the PE checksum.
//
// The version resource (RT_VERSION): what Explorer's Details tab shows.
//
// Its data is one VS_VERSIONINFO block. Every block starts with its length
// in bytes (wLength, itself included, up to the end of its last child),
// the length of its value (wValueLength: UTF-16 units for text, bytes for
// binary values), its kind (wType: 1 text, 0 binary) and a NUL-terminated
// UTF-16 key; the value follows at the next 4-byte boundary, then the
// children, each starting on a 4-byte boundary:
//
//   VS_VERSION_INFO       value: VS_FIXEDFILEINFO (52 bytes, binary)
//     StringFileInfo
//       040904b0          a string table (language and code page, in hex)
//         CompanyName     value: the text with its terminator
//         ...
//     VarFileInfo
//       Translation       value: language and code page pairs (binary)
//
// The builder reads the stub's block, changes strings and the fixed
// version numbers, and writes the whole block again.
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// ---- --version-info KEY=VALUE -------------------------------------------------

// The keys that may be set, as the string table names them.
extern const char* const kVersionKeys[];
extern const size_t kVersionKeyCount;

// The longest value taken, in UTF-16 code units (what Windows stores).
const size_t kVersionValueLimit = 255;

struct VersionString {
  std::string key;       // one of kVersionKeys
  std::u16string value;  // at most kVersionValueLimit units, no control characters
};

// Reads one --version-info argument. Throws BuildError saying what is
// wrong: no '=', an empty or unknown key, a value that is not UTF-8, holds a
// control character or is too long.
VersionString ParseVersionAssignment(const std::string& argument);

// A dotted version of one to four numbers, each 0 to 65535 ("2", "2.1",
// "2.1.0.7"), as VS_FIXEDFILEINFO keeps it: the first two numbers in the
// high and low halves of *ms, the last two in *ls, missing ones 0. False
// for any other text (a sign, a space, a suffix, an empty part).
bool ParseVersionNumbers(const std::string& text, uint32_t* ms, uint32_t* ls);

// "a.b.c.d" from the two halves.
std::string VersionNumbersText(uint32_t ms, uint32_t ls);

// ---- The resource ---------------------------------------------------------------

// The fields of VS_FIXEDFILEINFO, as offsets into it.
enum : uint32_t {
  FIXED_SIGNATURE = 0,
  FIXED_FILE_VERSION_MS = 8,
  FIXED_FILE_VERSION_LS = 12,
  FIXED_PRODUCT_VERSION_MS = 16,
  FIXED_PRODUCT_VERSION_LS = 20,
  FIXED_INFO_SIZE = 52,
};
const uint32_t kFixedInfoSignature = 0xFEEF04BD;

struct VersionBlock {
  std::u16string key;
  uint16_t type = 1;  // wType
  std::string value;  // its bytes; for a string, UTF-16 with the terminator
  std::vector<VersionBlock> children;
  std::string verbatim;  // a block of a kind not known here, kept whole as read
};

class VersionInfo {
 public:
  // Reads a VS_VERSIONINFO block; throws BuildError (naming `label`) when a
  // length runs past its parent, a key has no terminator, or the fixed part
  // is missing.
  static VersionInfo Parse(std::string_view data, const std::string& label);
  std::string Serialize() const;

  // The strings of the first string table, in their order.
  std::vector<std::pair<std::u16string, std::u16string>> Strings() const;
  // Sets a string of the first string table, adding it at the end when it
  // is not there; throws BuildError when the resource has no string table.
  void SetString(const std::u16string& key, const std::u16string& value, const std::string& label);

  uint32_t Fixed(uint32_t field) const;
  void SetFixed(uint32_t field, uint32_t value);

 private:
  VersionBlock* FirstStringTable();
  VersionBlock root_;
};

/*
 * Checks --version-info arguments and reads, edits and rewrites a VS_VERSIONINFO resource held as
 * a tree of VersionBlock. BlockReader walks the bytes recursively and picks each child's Kind from
 * its parent; under the root it goes by the key. Blocks it does not recognise are kept byte for
 * byte in verbatim. VersionInfo owns the root, changes strings in the first string table and
 * fields of the fixed part, and Serialize recomputes every length and padding through WriteBlock.
 * Call Parse first: the fixed-part accessors rely on the 52-byte value that Read verified.
 */
#include "pe/version_info.h"

#include <string.h>

#include "io/build_error.h"
#include "pe/unicode_text.h"
#include "zip/append_bytes.h"

// ---- --version-info KEY=VALUE -------------------------------------------------

const char* const kVersionKeys[] = {
    "CompanyName",      "FileDescription", "FileVersion",    "InternalName", "LegalCopyright",
    "OriginalFilename", "ProductName",     "ProductVersion", "Comments",     "LegalTrademarks",
};
const size_t kVersionKeyCount = sizeof kVersionKeys / sizeof kVersionKeys[0];

static bool IsVersionKey(const std::string& key) {
  for (size_t i = 0; i < kVersionKeyCount; i++)
    if (key == kVersionKeys[i]) return true;
  return false;
}

VersionString ParseVersionAssignment(const std::string& argument) {
  // Only the first '=' splits the argument, so "Comments=a=b" gives the value "a=b".
  const size_t equals = argument.find('=');
  if (equals == std::string::npos)
    throw BuildError("--version-info takes KEY=VALUE, and " + QuotedUtf8(argument) + " has no '='");
  VersionString v;
  v.key = argument.substr(0, equals);
  if (v.key.empty()) throw BuildError("--version-info " + QuotedUtf8(argument) + ": the key before '=' is empty");
  if (!IsVersionKey(v.key)) {
    std::string known;
    for (size_t i = 0; i < kVersionKeyCount; i++) known += (i ? ", " : "") + std::string(kVersionKeys[i]);
    throw BuildError("--version-info: unknown key " + QuotedUtf8(v.key) + " (the keys are " + known + ")");
  }
  const std::string where = "--version-info " + v.key + ": the value ";
  std::string problem;
  if (!Utf8ToUtf16(argument.substr(equals + 1), &v.value, &problem)) throw BuildError(where + "is " + problem);
  // Every UTF-16 unit below 0x20, and 0x7F, comes from the same ASCII byte, so this rejects tabs,
  // newlines and DEL.
  for (char16_t c : v.value)
    if (c < 0x20 || c == 0x7F) throw BuildError(where + "holds a control character");
  // The limit counts UTF-16 units, so a character above U+FFFF uses two of the 255.
  if (v.value.size() > kVersionValueLimit)
    throw BuildError(where + "is " + std::to_string(v.value.size()) + " characters long; at most " +
                     std::to_string(kVersionValueLimit) + " fit");
  return v;
}

bool ParseVersionNumbers(const std::string& text, uint32_t* ms, uint32_t* ls) {
  uint32_t parts[4] = {0, 0, 0, 0};
  size_t count = 0, pos = 0;
  // "2.1" gives parts 2, 1, 0, 0, so ms = 0x00020001 and ls = 0. A fifth part, as in "1.2.3.4.5",
  // hits count == 4. A trailing dot or "1..2" ends with no digits.
  for (;;) {
    if (count == 4) return false;
    size_t digits = 0;
    uint32_t value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      value = value * 10 + (uint32_t)(text[pos++] - '0');
      // At most five digits keeps value far from overflow: 65535 passes, while 65536 fails on
      // value and "000001" fails on its sixth digit.
      if (++digits > 5 || value > 0xFFFF) return false;
    }
    if (!digits) return false;
    parts[count++] = value;
    if (pos == text.size()) break;
    if (text[pos++] != '.') return false;
  }
  *ms = parts[0] << 16 | parts[1];
  *ls = parts[2] << 16 | parts[3];
  return true;
}

std::string VersionNumbersText(uint32_t ms, uint32_t ls) {
  return std::to_string(ms >> 16) + "." + std::to_string(ms & 0xFFFF) + "." + std::to_string(ls >> 16) + "." +
         std::to_string(ls & 0xFFFF);
}

// ---- Reading the resource ---------------------------------------------------------

namespace {

// wLength, wValueLength and wType, two bytes each.
enum : uint32_t { BLOCK_HEADER = 6 };
const uint16_t kTextType = 1;

// What a block holds below it, known from where it sits.
enum class Kind { Root, StringFileInfo, StringTable, String, VarFileInfo, Var, Unknown };

class BlockReader {
 public:
  BlockReader(std::string_view data, const std::string& label) : d_((const uint8_t*)data.data()), label_(label) {}

  // The block at `offset`, which must end by `end`; *length gets its wLength.
  VersionBlock Read(size_t offset, size_t end, Kind kind, size_t* length) const {
    // Unsigned arithmetic: callers keep offset at or below end, the root at 0 and each child only
    // when at + BLOCK_HEADER <= blockEnd.
    if (end - offset < BLOCK_HEADER) Fail("a block is cut short");
    const size_t blockLength = ReadLe16(d_ + offset), valueLength = ReadLe16(d_ + offset + 2);
    if (blockLength < BLOCK_HEADER || blockLength > end - offset) Fail("a block's length runs past its parent");
    *length = blockLength;
    const size_t blockEnd = offset + blockLength;
    VersionBlock b;
    if (kind == Kind::Unknown) {
      // An unknown block is kept whole: neither its key nor its children are parsed, and
      // WriteBlock copies it back unchanged.
      b.verbatim.assign((const char*)d_ + offset, blockLength);
      return b;
    }
    b.type = ReadLe16(d_ + offset + 4);
    size_t pos = offset + BLOCK_HEADER;
    for (;; pos += 2) {
      if (blockEnd - pos < 2) Fail("a block's key has no terminator");
      const char16_t unit = ReadLe16(d_ + pos);
      if (!unit) break;
      b.key += unit;
    }
    // Offsets count from the start of the resource, so the boundary is relative to the root. The
    // clamp gives an empty value when the key fills the block.
    const size_t valueStart = std::min<size_t>(AlignUp(pos + 2, 4), blockEnd);
    size_t valueBytes;
    switch (kind) {
      case Kind::String:  // the text up to its terminator, whatever wValueLength says
      case Kind::Var:     // its values fill the block
        valueBytes = blockEnd - valueStart;
        break;
      default:
        // For text, wValueLength counts UTF-16 units, hence doubled; either way it is clamped to
        // the block.
        valueBytes = std::min(blockEnd - valueStart, b.type == kTextType ? 2 * valueLength : valueLength);
    }
    b.value.assign((const char*)d_ + valueStart, valueBytes);
    if (kind == Kind::String) {
      // The string is cut at its first NUL and given exactly one terminator, so padding or bytes
      // after it are dropped before rewriting.
      std::u16string text = Utf16FromBytes((const uint8_t*)b.value.data(), b.value.size() / 2);
      text = text.substr(0, text.find(u'\0'));
      b.value = Utf16Bytes(text + u'\0');
      return b;
    }
    if (kind == Kind::Var) return b;
    // Only the root's value is checked, and it must be exactly 52 bytes with the signature; Fixed
    // and SetFixed index into it without further checks.
    if (kind == Kind::Root && (valueBytes != FIXED_INFO_SIZE || ReadLe32(d_ + valueStart) != kFixedInfoSignature))
      Fail("no VS_FIXEDFILEINFO");
    // The children, each on a 4-byte boundary; what is too short for a
    // block at the end is padding.
    for (size_t at = AlignUp(valueStart + valueBytes, 4); at + BLOCK_HEADER <= blockEnd;) {
      // A zero wLength here ends the children quietly as trailing padding, where Read would
      // otherwise fail it as shorter than a header.
      if (ReadLe16(d_ + at) == 0) break;
      size_t childLength;
      // Recursion stops at String, Var and Unknown blocks, so the tree is at most four levels
      // below the root.
      b.children.push_back(Read(at, blockEnd, ChildKind(kind, at, blockEnd), &childLength));
      at = AlignUp(at + childLength, 4);
    }
    return b;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw BuildError(label_ + ": damaged version resource: " + what);
  }

  // The kind of the child at `at` of a block of kind `parent`.
  Kind ChildKind(Kind parent, size_t at, size_t end) const {
    switch (parent) {
      case Kind::Root:
        // Only the root's children are recognised by key; deeper levels take their kind from
        // position alone.
        if (KeyIs(at, end, "StringFileInfo")) return Kind::StringFileInfo;
        if (KeyIs(at, end, "VarFileInfo")) return Kind::VarFileInfo;
        return Kind::Unknown;
      case Kind::StringFileInfo:
        return Kind::StringTable;
      case Kind::StringTable:
        return Kind::String;
      case Kind::VarFileInfo:
        return Kind::Var;
      default:
        return Kind::Unknown;
    }
  }

  bool KeyIs(size_t at, size_t end, const char* key) const {
    const std::u16string wide = Widen(key);
    const size_t keyAt = at + BLOCK_HEADER, bytes = 2 * (wide.size() + 1);
    // The terminator is compared too, so a longer key that starts with the same text does not
    // match; the length check keeps the read inside end.
    return end - keyAt >= bytes && Utf16FromBytes(d_ + keyAt, wide.size() + 1) == wide + u'\0';
  }

  const uint8_t* d_;
  // Held by reference; Parse builds and uses the reader within one statement, while the caller's
  // label is alive.
  const std::string& label_;
};

// ---- Writing the resource ----------------------------------------------------------

void PadTo4(std::string& out) { out.resize(AlignUp(out.size(), 4), '\0'); }

// Appends the block at a 4-byte boundary of out (which starts on one).
void WriteBlock(std::string& out, const VersionBlock& b) {
  // Padding before each block puts every child on a 4-byte boundary, given that out starts on one.
  PadTo4(out);
  if (!b.verbatim.empty()) {
    // Copied as read, including its own wLength, which still matches since its bytes are
    // unchanged.
    out += b.verbatim;
    return;
  }
  const size_t start = out.size();
  // A placeholder patched once the value and children are written and the full length is known.
  AppendU16(out, 0);  // wLength, below
  // Text values count UTF-16 units, including the terminator; binary values count bytes.
  AppendU16(out, (uint16_t)(b.type == kTextType ? b.value.size() / 2 : b.value.size()));
  AppendU16(out, b.type);
  out += Utf16Bytes(b.key + u'\0');
  PadTo4(out);
  out += b.value;
  for (const VersionBlock& child : b.children) WriteBlock(out, child);
  const size_t length = out.size() - start;
  // wLength is 16 bits, so a larger tree cannot be encoded.
  if (length > 0xFFFF) throw BuildError("the version resource would exceed 64 KiB");
  WriteLe16((uint8_t*)&out[start], (uint16_t)length);
}

}  // namespace

VersionInfo VersionInfo::Parse(std::string_view data, const std::string& label) {
  VersionInfo info;
  size_t length;
  // Read starts at offset 0 and may end before data.size(); the root's length is not needed here.
  info.root_ = BlockReader(data, label).Read(0, data.size(), Kind::Root, &length);
  return info;
}

std::string VersionInfo::Serialize() const {
  std::string out;
  WriteBlock(out, root_);
  return out;
}

VersionBlock* VersionInfo::FirstStringTable() {
  for (VersionBlock& b : root_.children)
    if (b.verbatim.empty() && b.key == Widen("StringFileInfo") && !b.children.empty()) return &b.children[0];
  return nullptr;
}

std::vector<std::pair<std::u16string, std::u16string>> VersionInfo::Strings() const {
  std::vector<std::pair<std::u16string, std::u16string>> strings;
  // The cast only reaches the non-const lookup; nothing is modified.
  const VersionBlock* table = const_cast<VersionInfo*>(this)->FirstStringTable();
  if (!table) return strings;
  for (const VersionBlock& s : table->children) {
    std::u16string text = Utf16FromBytes((const uint8_t*)s.value.data(), s.value.size() / 2);
    strings.push_back({s.key, text.substr(0, text.find(u'\0'))});
  }
  return strings;
}

void VersionInfo::SetString(const std::u16string& key, const std::u16string& value, const std::string& label) {
  VersionBlock* table = FirstStringTable();
  if (!table) throw BuildError(label + ": its version resource has no string table to put the strings in");
  VersionBlock* s = nullptr;
  for (VersionBlock& child : table->children)
    if (child.key == key) s = &child;
  if (!s) {
    // A new string goes at the end with type text; table stays valid because only its children
    // vector grows.
    table->children.emplace_back();
    s = &table->children.back();
    s->key = key;
    s->type = kTextType;
  }
  s->value = Utf16Bytes(value + u'\0');
}

// field is a byte offset into the 52-byte fixed part that Read verified; offsets up to 48 stay
// inside it.
uint32_t VersionInfo::Fixed(uint32_t field) const { return ReadLe32((const uint8_t*)root_.value.data() + field); }

void VersionInfo::SetFixed(uint32_t field, uint32_t value) { WriteLe32((uint8_t*)&root_.value[field], value); }

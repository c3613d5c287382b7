/*
 * Helpers that check entry names and quote them in build messages, so that any byte of a name can
 * be shown safely; CheckEntryName refuses empty or overlong names and only warns about names that
 * leave the target folder or hold non-ASCII bytes.
 */
#include "zip_model.h"

#include "build_error.h"

// Bytes outside printable ASCII, and the quote and backslash, become \x plus two lowercase hex
// digits: a line feed (0x0A) gives c >> 4 = 0 and c & 15 = 10, so "\x0a".
std::string Quoted(const std::string& name) {
  static const char hex[] = "0123456789abcdef";
  std::string out = "\"";
  for (unsigned char c : name) {
    if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += (char)c;
    }
  }
  return out + "\"";
}

void RefuseLongName(const std::string& where, const std::string& name) {
  // Only the first 60 bytes of the name are quoted, so a long name keeps the message short.
  throw BuildError(where + ": entry name longer than 200 bytes (" + std::to_string(name.size()) +
                   "): " + Quoted(name.substr(0, 60)) + "...");
}

// A name climbs out of the target folder when it is absolute, names a drive,
// or has a ".." component. The stub confines such names itself; the builder
// only says so.
static bool EscapesTarget(const std::string& name) {
  if (name.empty()) return false;
  if (name[0] == '/' || name[0] == '\\') return true;
  if (name.size() >= 2 && name[1] == ':') return true;
  size_t start = 0;
  // Using <= lets the last, possibly empty, component be tested: for "a/" the loop also looks at
  // the empty part after the slash, then start becomes 3 and ends the walk. For "a/../b" the
  // component at 2..4 is ".." and the name escapes; "..x" does not match, since compare takes the
  // whole component.
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) return true;
    start = end + 1;
  }
  return false;
}

void CheckEntryName(const std::string& where, const std::string& name) {
  if (name.empty()) throw BuildError(where + ": an entry has an empty name");
  if (name.size() > ZIP_MAX_NAME) RefuseLongName(where, name);
  if (EscapesTarget(name))
    Warn("entry " + Quoted(name) + " points outside the target folder; the self-extractor will keep it inside");
  for (unsigned char c : name) {
    if (c >= 0x80) {
      Warn("entry " + Quoted(name) + " has non-ASCII bytes; Windows shows them in its ANSI code page");
      break;
    }
  }
}

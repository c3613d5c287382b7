/*
 * Finds and rewrites the level attribute of a manifest's requestedExecutionLevel element with a
 * small text scanner instead of an XML parser. FindLevelElements walks every '<', skips comments
 * and compares the tag name after any namespace prefix; ReadAttributes then reads the name="value"
 * pairs of that start tag and records where the level value lies. RequestedExecutionLevel returns
 * that value, and ElevatedManifest replaces exactly those bytes, so the rest of the manifest, its
 * quotes included, is kept byte for byte.
 */
#include "pe/execution_level.h"

#include <vector>

#include "io/build_error.h"
#include "pe/unicode_text.h"

namespace {

const char kElement[] = "requestedExecutionLevel";
const char kFromLevel[] = "asInvoker";
const char kToLevel[] = "requireAdministrator";

// Bytes from 0x80 up count as name characters, so every byte of a UTF-8 name stays inside the
// name.
bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.' || c == ':' || (unsigned char)c >= 0x80;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A requestedExecutionLevel start tag and where its level's value lies
// (valueStart is npos when it has no level attribute).
struct LevelElement {
  size_t valueStart = std::string::npos;
  size_t valueLength = 0;
};

// Reads the attributes of the start tag whose name ends at `pos`, up to its
// '>' (quotes may hold one); returns the level attribute.
LevelElement ReadAttributes(const std::string& m, size_t pos) {
  LevelElement element;
  for (;;) {
    while (pos < m.size() && IsSpace(m[pos])) pos++;
    const size_t nameStart = pos;
    while (pos < m.size() && IsNameChar(m[pos])) pos++;
    const std::string name = m.substr(nameStart, pos - nameStart);
    while (pos < m.size() && IsSpace(m[pos])) pos++;
    if (name.empty() || pos >= m.size() || m[pos] != '=') return element;  // '/', '>' or damage
    pos++;
    while (pos < m.size() && IsSpace(m[pos])) pos++;
    if (pos >= m.size() || (m[pos] != '"' && m[pos] != '\'')) return element;
    const size_t close = m.find(m[pos], pos + 1);
    if (close == std::string::npos) return element;
    if (name == "level") {
      element.valueStart = pos + 1;
      element.valueLength = close - pos - 1;
    }
    pos = close + 1;
  }
}

// Every requestedExecutionLevel element outside comments.
std::vector<LevelElement> FindLevelElements(const std::string& m) {
  std::vector<LevelElement> found;
  // A comment with no "-->" ends the search, so nothing after it is found.
  for (size_t i = m.find('<'); i != std::string::npos; i = m.find('<', i)) {
    if (m.compare(i, 4, "<!--") == 0) {
      const size_t end = m.find("-->", i + 4);
      if (end == std::string::npos) break;
      i = end + 3;
      continue;
    }
    // For "</x>" or "<?xml" the character after '<' is not a name character, so the name is empty
    // and never matches.
    size_t end = i + 1;
    while (end < m.size() && IsNameChar(m[end])) end++;
    const std::string name = m.substr(i + 1, end - i - 1);
    // Only the part after the last colon is compared, so "asmv3:requestedExecutionLevel" matches
    // as the bare name does.
    const size_t colon = name.rfind(':');
    if ((colon == std::string::npos ? name : name.substr(colon + 1)) == kElement)
      found.push_back(ReadAttributes(m, end));
    i = end;
  }
  return found;
}

}  // namespace

std::string RequestedExecutionLevel(const std::string& manifest) {
  const std::vector<LevelElement> elements = FindLevelElements(manifest);
  // Several elements are reported as the text "(several)"; none of them is chosen.
  if (elements.size() > 1) return "(several)";
  if (elements.empty() || elements[0].valueStart == std::string::npos) return "";
  return manifest.substr(elements[0].valueStart, elements[0].valueLength);
}

std::string ElevatedManifest(const std::string& manifest, const std::string& label) {
  auto refuse = [&](const std::string& why) -> BuildError {
    return BuildError(label + ": cannot --elevate: the stub's manifest " + why);
  };
  const std::vector<LevelElement> elements = FindLevelElements(manifest);
  // Every check runs before the replace, so the manifest changes only when there is one element
  // whose value is exactly asInvoker, compared case-sensitively.
  if (elements.empty()) throw refuse(std::string("has no ") + kElement + " element");
  if (elements.size() > 1)
    throw refuse("has " + std::to_string(elements.size()) + " " + kElement + " elements, not one");
  const LevelElement& e = elements[0];
  if (e.valueStart == std::string::npos) throw refuse(std::string("names no level in its ") + kElement);
  const std::string level = manifest.substr(e.valueStart, e.valueLength);
  if (level != kFromLevel) throw refuse("asks for level " + QuotedUtf8(level) + ", not \"" + kFromLevel + "\"");
  std::string elevated = manifest;
  // The new value goes between the original quotes, so only the value's length changes: 9 bytes
  // become 20.
  elevated.replace(e.valueStart, e.valueLength, kToLevel);
  return elevated;
}

// The rule for entry names. Names come from the archive, that is from
// whoever made it, so they are outside input. Before any part of a name is
// joined under the Unzip To folder, it is cleaned or refused by this rule (the
// same spirit as the classic command-line unzip tools):
//
//   cleaned, silently, because the intent is plain and the result is inside:
//     - a drive prefix ("C:" at the start) is dropped;
//     - leading separators are dropped (so "\abs\x", "\\srv\share\x" and
//       "/x" land below the folder), and runs of separators become one '\';
//     - components "." and ".." (and any made only of dots and spaces, which
//       Windows trims to one of those) are dropped, never climbed: the name
//       "a/../../x" becomes "a\x";
//   refused, because no file of that name could be written as the archive
//   means it (the extraction ends the run with a box naming the entry; the
//   builder refuses the archive up front):
//     - a name with a NUL byte before its recorded end (what follows the NUL
//       would silently be lost, and a name that starts with one is empty);
//     - a name with a control character, ':' after the drive prefix (a
//       stream or a drive in the middle), or one of * ? " < > | (patterns,
//       quotes and pipes are not file-name characters on Windows);
//     - a component that Windows reads as a device: CON, PRN, AUX, NUL,
//       CONIN$, CONOUT$, COM1-COM9, LPT1-LPT9 (also with a superscript digit),
//       in any case, with or without an extension, with trailing spaces;
//     - an empty name, and a file name (not ending in a separator) whose
//       last component is dropped by the cleaning: they name no file.
// The rule is the same in UTF-8, where the process code page is UTF-8: no
// byte of a character beyond ASCII is below 0x80 there, so look-alikes
// (fullwidth solidus, colon, device names) stay characters.
// Separators are found byte by byte, as everywhere in this subsystem; the
// character test steps over double-byte characters with CharNextA, so a
// trail byte that happens to be '|' is not mistaken for one. (In a
// single-byte code page every byte is tested, so a name that passes there
// passes in every code page: the builder asks with single-byte semantics.)
//
// One implementation serves the stub, the native runner and the builder, so
// that a self-extractor the builder accepts never refuses a name at run time.
#include "extract/entry_names.h"

#include <string.h>

#include "extract/path_parts.h"
#include "format/run_command.h"
#include "services/process_code_page.h"

static char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 32) : c; }

// The device test: the part before the first '.', trailing spaces trimmed.
static bool IsDeviceName(const char* s, size_t n) {
  size_t base = 0;
  while (base < n && s[base] != '.') base++;
  while (base > 0 && s[base - 1] == ' ') base--;
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* device : kDevices) {
    size_t i = 0;
    while (i < base && device[i] && UpperAscii(s[i]) == device[i]) i++;
    if (i == base && !device[i]) return true;
  }
  // The port's digit: one byte ('1'-'9', or a superscript one, two or three
  // in code page 1252), or where the process code page is UTF-8 the same
  // superscripts in UTF-8 (0xC2 and the same second byte).
  if (base != 4 && base != 5) return false;
  BYTE digit = (BYTE)s[3];
  if (base == 5) {
    if (digit != 0xC2 || (BYTE)s[4] < 0x80 || !IsUtf8Process()) return false;
    digit = (BYTE)s[4];
  }
  char a = UpperAscii(s[0]), b = UpperAscii(s[1]), c = UpperAscii(s[2]);
  bool port = (a == 'C' && b == 'O' && c == 'M') || (a == 'L' && b == 'P' && c == 'T');
  bool numbered = (digit >= '1' && digit <= '9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
  return port && numbered;
}

// Control characters, ':' and the characters that no file name may hold.
static bool HasForbiddenCharacter(const char* s) {
  for (const char* p = s; *p; p = CharNextA(p)) {
    if (CharNextA(p) > p + 1) continue;  // a double-byte character
    BYTE c = (BYTE)*p;
    if (c < 0x20 || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|') return true;
  }
  return false;
}

EntryNameVerdict CleanEntryName(const char* name, size_t recordedLength, char* out) {
  size_t length = strlen(name);
  if (length != recordedLength) return ENTRY_NAME_NUL;
  // An empty name names no file: joined under the folder it would name the
  // folder itself.
  if (!length) return ENTRY_NAME_NO_FILE;
  bool isFolder = IsPathSeparator(name[length - 1]);
  const char* in = name;
  if (in[0] && in[1] == ':') in += 2;
  if (HasForbiddenCharacter(in)) return ENTRY_NAME_CHARACTER;

  char* const first = out;
  bool lastDropped = false;
  while (*in) {
    while (IsPathSeparator(*in)) in++;
    if (!*in) break;
    const char* start = in;
    while (*in && !IsPathSeparator(*in)) in++;
    size_t n = (size_t)(in - start);
    lastDropped = IsDotsAndSpaces(start, n);
    if (lastDropped) continue;
    if (IsDeviceName(start, n)) return ENTRY_NAME_DEVICE;
    memmove(out, start, n);
    out += n;
    if (*in) *out++ = '\\';
  }
  *out = 0;
  if (!isFolder && (lastDropped || out == first)) return ENTRY_NAME_NO_FILE;
  return ENTRY_NAME_SAFE;
}

// ---- Windows' length limits ----------------------------------------------------

size_t TextUnits(const char* text, size_t length, bool utf8) {
  size_t units = 0;
  for (size_t i = 0; i < length;) {
    BYTE c = (BYTE)text[i];
    if (utf8) {
      if ((c & 0xC0) != 0x80) units += c >= 0xF0 ? 2 : 1;
      i++;
    } else {
      const char* next = CharNextA(text + i);
      i += next > text + i ? (size_t)(next - (text + i)) : 1;
      units++;
    }
  }
  return units;
}

bool NameFitsWindows(const char* name, bool utf8) {
  size_t length = strlen(name);
  if (TextUnits(name, length, utf8) > NAME_PATH_UNITS) return false;
  for (const char* p = name; *p;) {
    const char* start = p;
    while (*p && !IsPathSeparator(*p)) p++;
    if (TextUnits(start, (size_t)(p - start), utf8) > NAME_COMPONENT_UNITS) return false;
    while (IsPathSeparator(*p)) p++;
  }
  return true;
}

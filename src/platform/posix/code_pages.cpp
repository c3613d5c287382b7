// The two code-page conversions, over iconv: UTF-8 and the settable ANSI
// code page (PosixSetCodePage) to UTF-16 and back, as Windows converts them.
//
// What the stub relies on is imitated:
//   - MultiByteToWideChar without MB_ERR_INVALID_CHARS turns every byte that
//     starts no valid sequence into U+FFFD;
//   - WideCharToMultiByte puts the default character for every character the
//     code page lacks and reports it; with WC_NO_BEST_FIT_CHARS a character
//     is only taken when it comes back unchanged (iconv has no best-fit table,
//     but some of its code pages map two characters to one byte);
//   - for the UTF-8 code page a default character is refused (the call fails),
//     as Windows refuses it;
//   - a buffer too small fails the call; a count of -1 converts the
//     terminating NUL too, and the result counts it.
#include <errno.h>
#include <iconv.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "platform/posix/posix_internal.h"

namespace {

std::string CodePageName(UINT codePage) {
  if (codePage == CP_ACP) codePage = GetACP();
  if (codePage == CP_UTF8) return "UTF-8";
  return "CP" + std::to_string(codePage);
}

// Converts one character's bytes; false when iconv cannot.
bool ConvertOne(const std::string& from, const std::string& to, const void* in, size_t inBytes, std::string* out) {
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == (iconv_t)-1) return false;
  char buffer[16];
  char* src = (char*)in;
  char* dst = buffer;
  size_t dstLeft = sizeof buffer;
  bool ok = iconv(cd, &src, &inBytes, &dst, &dstLeft) != (size_t)-1 && inBytes == 0;
  iconv_close(cd);
  if (ok) out->assign(buffer, (size_t)(dst - buffer));
  return ok;
}

// The length of the UTF-8 sequence led by b (0 for a byte that leads none).
size_t Utf8Length(BYTE b) {
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD, LPCSTR text, int bytes, WCHAR* wide, int wideSize) {
  size_t length = bytes < 0 ? strlen(text) + 1 : (size_t)bytes;
  std::string from = CodePageName(codePage);
  bool utf8 = from == "UTF-8";
  std::vector<WCHAR> units;
  for (size_t i = 0; i < length;) {
    size_t n = 1;
    if (utf8) {
      n = Utf8Length((BYTE)text[i]);
    } else if (PosixIsLeadByte(codePage == CP_ACP ? GetACP() : codePage, (BYTE)text[i]) && i + 1 < length) {
      n = 2;
    }
    std::string converted;
    if (n == 0 || i + n > length || !ConvertOne(from, "UTF-16LE", text + i, n, &converted)) {
      units.push_back(0xFFFD);  // not a character: the replacement character
      i++;
      continue;
    }
    for (size_t k = 0; k + 1 < converted.size(); k += 2)
      units.push_back((WCHAR)((BYTE)converted[k] | ((BYTE)converted[k + 1] << 8)));
    i += n;
  }
  if (units.size() > (size_t)wideSize) return 0;
  if (!units.empty()) memcpy(wide, units.data(), units.size() * sizeof(WCHAR));
  return (int)units.size();
}

int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* wide, int wideCount, LPSTR text, int textSize,
                        LPCSTR defaultChar, BOOL* usedDefaultChar) {
  std::string to = CodePageName(codePage);
  if (to == "UTF-8" && (defaultChar || usedDefaultChar || flags)) return 0;
  size_t count = 0;
  if (wideCount < 0)
    while (wide[count++]) {
    }
  else
    count = (size_t)wideCount;
  std::string out;
  bool used = false;
  for (size_t i = 0; i < count;) {
    size_t n = (wide[i] >= 0xD800 && wide[i] < 0xDC00 && i + 1 < count) ? 2 : 1;
    BYTE units[4];
    for (size_t k = 0; k < n; k++) {
      units[2 * k] = (BYTE)wide[i + k];
      units[2 * k + 1] = (BYTE)(wide[i + k] >> 8);
    }
    std::string bytes, back;
    bool ok = ConvertOne("UTF-16LE", to, units, 2 * n, &bytes);
    if (ok && (flags & WC_NO_BEST_FIT_CHARS))
      ok = ConvertOne(to, "UTF-16LE", bytes.data(), bytes.size(), &back) && back == std::string((char*)units, 2 * n);
    if (!ok) {
      bytes = defaultChar ? defaultChar : "?";
      used = true;
    }
    out += bytes;
    i += n;
  }
  if (usedDefaultChar) *usedDefaultChar = used;
  if (out.size() > (size_t)textSize) return 0;
  memcpy(text, out.data(), out.size());
  return (int)out.size();
}

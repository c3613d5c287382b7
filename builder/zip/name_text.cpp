/*
 * Validates and converts entry names and option texts between raw bytes, UTF-8 and Windows code
 * pages. MarkedName picks a name's UTF-8 form: the name itself when bit 11 is set, otherwise a
 * matching 0x7075 field in the local extra. ShownName and ConvertOemNames build on it. The
 * code-page routines go through MultiByteToWideChar and WideCharToMultiByte, with NameInCodePage
 * switching the process code page around its conversion.
 */
#include "zip/name_text.h"

#include <stdio.h>
#include <string.h>

#include <zlib.h>
#include <algorithm>
#include <vector>

#include "extract/marked_names.h"
#include "io/build_error.h"
#include "platform/posix/posix_control.h"
#include "state/extract_state.h"

bool IsUtf8(const std::string& bytes) {
  const unsigned char* p = (const unsigned char*)bytes.data();
  const unsigned char* end = p + bytes.size();
  // Accepts only shortest-form UTF-8 up to U+10FFFF without surrogates: for example, E0 80 80 is
  // refused because after E0 the next byte must be at least A0.
  while (p < end) {
    unsigned char c = *p++;
    if (c < 0x80) continue;
    size_t more;
    unsigned char low = 0x80, high = 0xBF;  // the allowed range of the next byte
    if (c >= 0xC2 && c <= 0xDF) {
      more = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      more = 2;
      if (c == 0xE0) low = 0xA0;   // overlong
      if (c == 0xED) high = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3;
      if (c == 0xF0) low = 0x90;   // overlong
      if (c == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
      return false;
    }
    // The first continuation byte is checked against the narrowed range and the rest against
    // 80..BF.
    if ((size_t)(end - p) < more || p[0] < low || p[0] > high) return false;
    for (size_t k = 1; k < more; k++)
      if (p[k] < 0x80 || p[k] > 0xBF) return false;
    p += more;
  }
  return true;
}

std::string MarkedName(const ZipEntry& e) {
  if (e.flags & ZIP_FLAG_UTF8) return e.name;
  // The local header's field only: the one the self-extractor reads.
  const std::string& x = e.localExtra;
  for (size_t at = 0; at + 4 <= x.size();) {
    unsigned id = (unsigned char)x[at] | (unsigned char)x[at + 1] << 8;
    size_t size = (unsigned char)x[at + 2] | (unsigned char)x[at + 3] << 8;
    if (at + 4 + size > x.size()) break;
    // The field is a version byte (1), the CRC-32 of the raw name, then the UTF-8 name, so size 12
    // carries a 7-byte name.
    if (id == 0x7075 && size > 5 && size - 5 <= ZIP_MAX_NAME && x[at + 4] == 1) {
      const unsigned char* f = (const unsigned char*)x.data() + at + 5;
      uint32_t crc = f[0] | f[1] << 8 | f[2] << 16 | (uint32_t)f[3] << 24;
      std::string utf8 = x.substr(at + 9, size - 5);
      // The UTF-8 name is used only while its CRC still matches the raw name and it holds no NUL;
      // otherwise the scan goes on, and it ends in "".
      if (crc == crc32(0, (const Bytef*)e.name.data(), (uInt)e.name.size()) && utf8.find('\0') == std::string::npos)
        return utf8;
    }
    at += 4 + size;
  }
  return "";
}

const std::vector<unsigned>& WindowsCodePages() {
  static const std::vector<unsigned> pages = {874,  932,  936,  949,  950,  1250, 1251,
                                              1252, 1253, 1254, 1255, 1256, 1257, 1258};
  return pages;
}

std::string NameInCodePage(const std::string& utf8, unsigned codePage, bool* replaced) {
  // The current code page is kept and restored once ToProcessName has converted in the requested
  // one; replaced is set when it returns anything but FALSE.
  UINT kept = GetACP();
  PosixSetCodePage(codePage);
  std::vector<char> out(TARGET_SIZE);
  *replaced = ToProcessName(CP_UTF8, utf8.c_str(), out.data()) != FALSE;
  PosixSetCodePage(kept);
  return out.data();
}

std::string CodePageTextAsUtf8(const std::string& text, unsigned codePage) {
  // Each byte gives at most one UTF-16 unit and each unit at most 4 UTF-8 bytes, hence these
  // sizes; a failed conversion gives "".
  std::vector<WCHAR> wide(text.size() + 1);
  int units = MultiByteToWideChar(codePage, 0, text.data(), (int)text.size(), wide.data(), (int)wide.size());
  std::string utf8(4 * text.size() + 4, '\0');
  int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, &utf8[0], (int)utf8.size(), nullptr, nullptr);
  utf8.resize(bytes > 0 ? (size_t)bytes : 0);
  return utf8;
}

std::string TextInCodePage(const std::string& utf8, unsigned codePage, const char* option) {
  if (!IsUtf8(utf8))
    throw BuildError(std::string(option) + " text is not UTF-8, so it cannot be stored in a code page");
  if (codePage == CP_UTF8) return utf8;
  std::vector<WCHAR> wide(utf8.size() + 1);
  int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), (int)utf8.size(), wide.data(), (int)wide.size());
  std::string out;
  for (int i = 0; i < units;) {
    // One character (a surrogate pair is one) at a time, so that a refusal names it.
    int n = wide[i] >= 0xD800 && wide[i] < 0xDC00 && i + 1 < units ? 2 : 1;
    char bytes[8];
    BOOL lacked = FALSE;
    // WC_NO_BEST_FIT_CHARS with the lacked flag refuses a character that would only be
    // approximated.
    int got = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, &wide[i], n, bytes, sizeof bytes, nullptr, &lacked);
    if (got <= 0 || lacked) {
      unsigned point = n == 2 ? 0x10000 + ((wide[i] - 0xD800) << 10) + (wide[i + 1] - 0xDC00) : wide[i];
      char code[16];
      snprintf(code, sizeof code, "U+%04X", point);
      throw BuildError(std::string(option) + " text holds " + code + ", which code page " + std::to_string(codePage) +
                       " cannot show");
    }
    out.append(bytes, (size_t)got);
    i += n;
  }
  return out;
}

size_t ConvertOemNames(ZipArchive& archive, unsigned codePage) {
  enum { HOST_MS_DOS = 0, HOST_WINDOWS_NTFS = 11, HOST_VFAT = 14 };
  // The code page is refused when byte 0x80 does not convert to a character of its own.
  if (CodePageTextAsUtf8("\x80", codePage) == "\xEF\xBF\xBD")  // every OEM code page has a character there
    throw BuildError("cannot read names in code page " + std::to_string(codePage) + " on this system");
  size_t converted = 0;
  for (ZipEntry& e : archive.entries) {
    // The host system is the high byte of "version made by"; only the three hosts above have their
    // names converted.
    unsigned host = e.versionMadeBy >> 8;
    if (host != HOST_MS_DOS && host != HOST_WINDOWS_NTFS && host != HOST_VFAT) continue;
    // Names already carrying UTF-8 (bit 11 or a matching field) and pure-ASCII names are left
    // alone and not counted.
    if (!MarkedName(e).empty()) continue;
    if (std::none_of(e.name.begin(), e.name.end(), [](char c) { return (unsigned char)c > 0x7F; })) continue;
    e.name = CodePageTextAsUtf8(e.name, codePage);
    e.flags |= ZIP_FLAG_UTF8;
    converted++;
  }
  return converted;
}

std::string ShownName(const ZipEntry& e) {
  std::string marked = MarkedName(e);
  // Without a valid UTF-8 form, bytes outside printable ASCII are shown escaped: byte 0xE9 becomes
  // "\xe9".
  if (!marked.empty() && IsUtf8(marked)) return marked;
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : e.name) {
    if (c < 0x20 || c > 0x7E) {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += (char)c;
    }
  }
  return out;
}

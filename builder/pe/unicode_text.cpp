/*
 * Converts text between UTF-8 and UTF-16, and between UTF-16 and the little-endian bytes a
 * resource holds. DecodeUtf8 is the shared validator. Utf8ToUtf16 stops at the first sequence it
 * rejects. QuotedUtf8 escapes only the rejected lead byte and resumes at the next byte.
 * Utf16ToUtf8 never fails: it joins surrogate pairs where it finds them and writes U+FFFD for the
 * rest.
 */
#include "pe/unicode_text.h"

#include "format/byte_order.h"

// The length of the well-formed UTF-8 sequence at text[i] with its value in
// *value, or 0 when there is none: a stray continuation byte, a sequence cut
// short, an overlong form, an encoded surrogate or a value above U+10FFFF.
static size_t DecodeUtf8(const std::string& text, size_t i, uint32_t* value) {
  const uint8_t lead = (uint8_t)text[i];
  if (lead < 0x80) {
    *value = lead;
    return 1;
  }
  // The lead byte says how many continuation bytes follow and the least
  // value the sequence may encode (anything less is an overlong form).
  size_t extra;
  uint32_t v, least;
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1, v = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2, v = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3, v = lead & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  // Callers keep i below text.size(), so this subtraction cannot wrap; it counts the bytes after
  // the lead, and a sequence cut off at the end returns 0.
  if (text.size() - i - 1 < extra) return 0;
  for (size_t k = 1; k <= extra; k++) {
    const uint8_t next = (uint8_t)text[i + k];
    if ((next & 0xC0) != 0x80) return 0;
    v = v << 6 | (next & 0x3F);
  }
  // C0 and C1 leads are already refused above, but E0 80 80 decodes to 0, below least 0x800, and
  // fails here; ED A0 80 decodes to 0xD800, a surrogate, and fails too.
  if (v < least || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  *value = v;
  return 1 + extra;
}

bool Utf8ToUtf16(const std::string& text, std::u16string* out, std::string* problem) {
  out->clear();
  for (size_t i = 0; i < text.size();) {
    uint32_t value;
    const size_t length = DecodeUtf8(text, i, &value);
    if (!length) {
      *problem = "not valid UTF-8 (at byte " + std::to_string(i + 1) + ")";
      return false;
    }
    // U+1F600 gives 0xF600 after the subtraction, so the high unit is 0xD800 | 0x3D = 0xD83D and
    // the low unit is 0xDC00 | 0x200 = 0xDE00.
    if (value >= 0x10000) {
      value -= 0x10000;
      out->push_back((char16_t)(0xD800 | value >> 10));
      out->push_back((char16_t)(0xDC00 | (value & 0x3FF)));
    } else {
      out->push_back((char16_t)value);
    }
    i += length;
  }
  return true;
}

std::string QuotedUtf8(const std::string& text) {
  static const char hex[] = "0123456789abcdef";
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    uint32_t value;
    size_t length = DecodeUtf8(text, i, &value);
    if (length && value >= 0x20 && value != 0x7F && value != '"' && value != '\\') {
      out.append(text, i, length);
    } else {
      // Every well-formed value refused above is a single byte (below 0x20, 0x7F, '"', '\\').
      // Escaping just the byte at i therefore covers them, and a malformed sequence is escaped one
      // byte at a time, so valid text after it still shows as it is.
      const uint8_t c = (uint8_t)text[i];
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
      length = 1;
    }
    i += length;
  }
  return out + "\"";
}

std::string Utf16ToUtf8(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); i++) {
    uint32_t c = text[i];
    // A high surrogate followed by a low one is combined, and i skips the low unit: D83D DE00
    // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += (char)c;
    } else if (c < 0x800) {
      out += (char)(0xC0 | c >> 6);
      out += (char)(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += (char)(0xE0 | c >> 12);
      out += (char)(0x80 | (c >> 6 & 0x3F));
      out += (char)(0x80 | (c & 0x3F));
    } else {
      out += (char)(0xF0 | c >> 18);
      out += (char)(0x80 | (c >> 12 & 0x3F));
      out += (char)(0x80 | (c >> 6 & 0x3F));
      out += (char)(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string Utf16Bytes(const std::u16string& text) {
  std::string out(2 * text.size(), '\0');
  for (size_t i = 0; i < text.size(); i++) WriteLe16((uint8_t*)&out[2 * i], text[i]);
  return out;
}

std::u16string Utf16FromBytes(const uint8_t* bytes, size_t units) {
  std::u16string out(units, u'\0');
  for (size_t i = 0; i < units; i++) out[i] = ReadLe16(bytes + 2 * i);
  return out;
}

std::u16string Widen(const char* ascii) {
  std::u16string out;
  while (*ascii) out += (char16_t)(uint8_t)*ascii++;
  return out;
}

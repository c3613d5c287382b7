// builder/pe: the stub's PE image and its resources, the stub CRC and the PE checksum.
//
// Text in the two encodings the builder meets: UTF-8 on the command line and
// in what it prints, UTF-16 (little-endian code units) in Windows resources.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

// Converts UTF-8 to UTF-16. Returns false, with *problem saying why, for
// malformed UTF-8: a stray continuation byte, a sequence cut short, an
// overlong form, an encoded surrogate or a value above U+10FFFF.
bool Utf8ToUtf16(const std::string& text, std::u16string* out, std::string* problem);

// Text in double quotes for a message: well-formed UTF-8 as it is; control
// characters, '"', '\\' and bytes that are not UTF-8 as \xNN.
std::string QuotedUtf8(const std::string& text);

// UTF-16 to UTF-8 for display; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const std::u16string& text);

// UTF-16 as the little-endian bytes a resource holds (no terminator added),
// and `units` code units read back from such bytes.
std::string Utf16Bytes(const std::u16string& text);
std::u16string Utf16FromBytes(const uint8_t* bytes, size_t units);

// ASCII text widened to UTF-16 (keys and names the builder itself knows).
std::u16string Widen(const char* ascii);

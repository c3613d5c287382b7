// builder/zip: reading and writing ZIP archives, entry names included.
//
// Records under construction in the builder: fields appended to a string,
// little-endian as everywhere (codec/byte_order.h), and file alignment.
#pragma once

#include <stdint.h>

#include <string>

#include "format/byte_order.h"

inline void AppendU16(std::string& out, uint16_t v) {
  uint8_t bytes[2];
  WriteLe16(bytes, v);
  out.append((const char*)bytes, 2);
}
inline void AppendU32(std::string& out, uint32_t v) {
  uint8_t bytes[4];
  WriteLe32(bytes, v);
  out.append((const char*)bytes, 4);
}

inline void AppendU64(std::string& out, uint64_t v) {
  AppendU32(out, (uint32_t)v);
  AppendU32(out, (uint32_t)(v >> 32));
}
inline uint64_t AlignUp(uint64_t value, uint32_t alignment) { return (value + alignment - 1) / alignment * alignment; }

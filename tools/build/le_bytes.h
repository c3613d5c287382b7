// Little-endian integers in byte buffers: the one encoding of every field the
// builder reads or writes (PE headers, ZIP records, the configuration block).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

inline uint16_t GetU16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
inline uint32_t GetU32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
inline void PutU16(uint8_t* p, uint16_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}
inline void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = (uint8_t)(v >> (8 * i));
}

// Appends fields to a record under construction.
inline void AppendU16(std::string& out, uint16_t v) {
  out += (char)(v & 0xFF);
  out += (char)(v >> 8);
}
inline void AppendU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; i++) out += (char)((v >> (8 * i)) & 0xFF);
}

inline uint64_t AlignUp(uint64_t value, uint32_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

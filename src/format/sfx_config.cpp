// The configuration block in the stub's initialised data. Its marker is the
// only copy of those 8 bytes in the program image: the stub CRC test finds
// the block by the first occurrence of the marker in the file. Code that
// needs the marker reads it from this block, never from a constant of its own.
#include "format/sfx_config.h"

#define MARKER_BYTE(i) (uint8_t) SFX_CONFIG_MARKER[i]
volatile SfxConfig sfxConfig = {{MARKER_BYTE(0), MARKER_BYTE(1), MARKER_BYTE(2), MARKER_BYTE(3), MARKER_BYTE(4),
                                 MARKER_BYTE(5), MARKER_BYTE(6), MARKER_BYTE(7)},
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                {0},
                                0,
                                {0},
                                0};
static_assert(sizeof SFX_CONFIG_MARKER == SFX_MARKER_SIZE + 1, "the marker is 8 bytes");

#ifndef _WIN32
// Native only: there is no loaded image, so the runner and the tests take the
// block from the self-extractor file they run.
#include <stdio.h>
#include <string.h>

#include <vector>

bool LoadConfigFromFile(const char* path) {
  uint8_t marker[8];
  for (int i = 0; i < 8; i++) marker[i] = sfxConfig.marker[i];
  volatile uint8_t* block = (volatile uint8_t*)&sfxConfig;
  for (size_t i = sizeof marker; i < SFX_CONFIG_SIZE; i++) block[i] = 0;

  FILE* file = fopen(path, "rb");
  if (!file) return false;
  // The block lies in the stub, near the start: the file is read only as far
  // as the first marker whose whole block it holds.
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  size_t at = 0;  // the next place a block may start
  bool found = false;
  for (size_t got; !found && (got = fread(chunk, 1, sizeof chunk, file)) > 0;) {
    bytes.insert(bytes.end(), chunk, chunk + got);
    for (; at + SFX_CONFIG_SIZE <= bytes.size(); at++) {
      found = memcmp(&bytes[at], marker, sizeof marker) == 0;
      if (found) break;
    }
  }
  fclose(file);
  if (!found) return false;
  for (size_t i = 0; i < SFX_CONFIG_SIZE; i++) block[i] = bytes[at + i];
  return true;
}
#endif

// The configuration block in the stub's initialised data. Its marker is the
// only copy of those 8 bytes in the program image: the stub CRC test finds
// the block by the first occurrence of the marker in the file.
#include "startup/sfx_config.h"

volatile SfxConfig sfxConfig = {
    {'Q', 'R', 'V', 0x01, 's', 'f', 'x', 0x02}, 0, 0, 0, 0, 0, 0, {0}, 0, {0}, 0};

// CRC-32 of the ZIP format: reflected, polynomial 0xEDB88320.
//
// One table (state.Crc32Table) built once at start-up, one register
// (state.crc) that every user presets to 0xFFFFFFFF, runs over its data in
// one or more UpdateCrc32 calls, and complements at the end.
#pragma once

#include <stdint.h>

void BuildCrc32Table();
// Runs state.crc over length bytes; neither presets nor inverts it.
void UpdateCrc32(const uint8_t* data, uint32_t length);

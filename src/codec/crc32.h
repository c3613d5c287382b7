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

// On x86 (the native tools and both stubs) long runs go through carry-less
// multiplication where the processor has it, asked once by BuildCrc32Table;
// elsewhere, and on processors without it, they go through the tables.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define CRC32_HAS_CLMUL 1
// Whether long runs use carry-less multiplication: set by BuildCrc32Table
// where the processor has it; tests clear it to try the tables.
extern bool crc32Clmul;
#endif

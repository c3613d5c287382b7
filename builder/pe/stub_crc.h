// builder/pe: the stub's PE image and its resources, the stub CRC and the PE checksum.
//
// The stub CRC and the PE checksum of a finished self-extractor.
//
// The stub CRC is CRC-32 over the file from the start of the covered region
// to archiveStart, with the four bytes of the stubCrc field counted as zero,
// exactly as the stub checks it at start-up. The region starts at offset 0,
// or, when SFX_CRC_FROM_SECTIONS is set, at the section table (the u32 at
// 0x3C plus 248 in a PE32 stub, plus 264 in a PE32+ one), which leaves the
// PE headers uncovered.
#pragma once

#include <stdint.h>

#include <vector>

#include "pe/pe_image.h"

// The offset of the first configuration block marker in the first `size`
// bytes of a file (the stub's CRC test finds the block the same way), or -1.
int64_t FindConfigMarker(const uint8_t* data, uint64_t size);

// Start of the covered region for the given flags.
uint32_t StubCrcStart(const uint8_t* file, StubArch arch, uint32_t flags);

// head holds the file from offset 0 up to archiveStart (its size).
uint32_t ComputeStubCrc(const std::vector<uint8_t>& head, StubArch arch, uint32_t crcFieldOffset, uint32_t flags);

// When the covered region includes the PE headers, the CheckSum field lies
// inside the CRC while the stubCrc field lies inside the checksum: whichever
// is written last would spoil the other. The builder breaks the circle with
// the reserved bytes of SfxConfig that the stub never reads: it finds a
// pattern for them that leaves the CRC unchanged and moves the checksum's
// word sum by exactly the amount that the stubCrc value added. See
// BalanceChecksum in stub_crc.cpp for why such a pattern exists.
//
// head: the file up to archiveStart with the final CheckSum and stubCrc in
// place and the balance bytes zero; balanceOffset: file offset of the
// balance bytes (inside head, outside the stubCrc field); addedSum: the
// one's-complement word sum that the stubCrc bytes contribute. Writes the
// balance bytes into head. Throws when no pattern is found (it always is in
// practice: there are 2^48 candidates for one of 65535 sums).
void BalanceChecksum(std::vector<uint8_t>& head, uint32_t balanceOffset, uint32_t balanceLength, uint32_t addedSum);

// The one's-complement (mod 0xFFFF) sum that bytes at file offset `offset`
// contribute to the PE checksum: a byte at an even offset is a low byte, at
// an odd offset a high byte.
uint32_t WordSumOf(const uint8_t* bytes, uint32_t length, uint64_t offset);

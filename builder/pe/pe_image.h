// builder/pe: the stub's PE image and its resources, the stub CRC and the PE checksum.
//
// The parts of a stub's PE image (PE32 for i386, PE32+ for x86-64) that the
// builder reads and changes: the section table, where a new last section is added, and the
// fields that must stay consistent with it (NumberOfSections, SizeOfImage,
// SizeOfInitializedData, CheckSum).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

// The section that carries the header text and the archive.
extern const char kSfxSectionName[8];

// The two kinds of stub: the 32-bit product and its 64-bit twin.
enum class StubArch { X86, X64 };

// "x86" or "x64", as --arch takes them.
const char* StubArchName(StubArch arch);

// From the PE header's offset to the section table in a standard image of
// the kind: the 4-byte signature, the 20-byte file header and the optional
// header (224 bytes in PE32, 240 in PE32+). The stub's CRC region starts
// there with SFX_CRC_FROM_SECTIONS.
uint32_t SectionTableDistance(StubArch arch);

struct PeLayout {
  StubArch arch = StubArch::X86;
  uint32_t peOffset = 0;  // "PE\0\0" (the u32 at 0x3C)
  uint32_t optionalHeaderSize = 0;
  uint32_t sectionCount = 0;
  uint32_t sectionTable = 0;  // file offset of the first section header
  uint32_t sectionAlignment = 0;
  uint32_t fileAlignment = 0;
  uint32_t entryPoint = 0;            // AddressOfEntryPoint
  uint32_t imageEnd = 0;              // end of the last section in memory (RVA)
  uint32_t checksumOffset = 0;        // file offset of CheckSum
  uint32_t directoryCountOffset = 0;  // file offset of NumberOfRvaAndSizes

  uint32_t NewSectionHeader() const { return sectionTable + 40 * sectionCount; }
};

// Checks that the image is a PE32 i386 or PE32+ x86-64 executable with room for one more
// section header (zero bytes between the section table and the first
// section's data, inside SizeOfHeaders) and without a `_sorvex_` section or
// a signature. label names the file in messages.
PeLayout ParseStub(const std::vector<uint8_t>& image, const std::string& label);

// Parses the headers of a finished file (for the read-back).
PeLayout ParsePeHeaders(const uint8_t* image, uint64_t size, const std::string& label);

// One section header as the file has it.
struct SectionHeader {
  uint32_t at = 0;  // file offset of the header
  char name[8] = {};
  uint32_t virtualSize = 0;
  uint32_t rva = 0;
  uint32_t rawSize = 0;
  uint32_t rawOffset = 0;
  uint32_t characteristics = 0;
};
// index < pe.sectionCount (ParsePeHeaders checked that the table lies in the image).
SectionHeader ReadSectionHeader(const uint8_t* image, const PeLayout& pe, uint32_t index);

// The data directories the images carry (the optional header's table).
enum : uint32_t { DATA_DIRECTORY_RESOURCES = 2 };
// File offset of data directory `index` (its RVA, then its size), or 0 when
// the optional header holds fewer directories.
uint32_t DataDirectoryOffset(const uint8_t* image, const PeLayout& pe, uint32_t index);

// Replaces the raw data of the last section, which may then grow or shrink:
// content goes at the section's raw offset, padded with zeros to the next
// FileAlignment boundary, and the image ends there. Updates VirtualSize,
// SizeOfRawData, SizeOfImage and (for a section of initialised data)
// SizeOfInitializedData. The caller has made
// sure that the section is the last one both in the file and in memory.
void ReplaceLastSectionData(std::vector<uint8_t>& image, const PeLayout& pe, const std::string& content);

// The signature's certificate table, which the security directory names by
// file offset (it lies after the last section, outside the image): its
// offset and length, both 0 when the file is not signed.
struct Signature {
  uint32_t offset = 0, length = 0;
};
Signature SignatureOf(const uint8_t* image, const PeLayout& pe);

// Describes the new last section in image's headers: raw data at rawOffset
// (FileAlignment-aligned), rawLength bytes of content, padded in the file to
// the next FileAlignment boundary. Updates NumberOfSections, SizeOfImage and
// SizeOfInitializedData.
void AddSfxSection(std::vector<uint8_t>& image, const PeLayout& pe, uint32_t rawOffset, uint32_t rawLength);

// The standard PE checksum: the 16-bit one's-complement sum of the file
// taken as little-endian words (a last odd byte as a word of its own), the
// CheckSum field counted as zero, plus the file length.
uint32_t PeChecksum(const uint8_t* file, uint64_t size, uint64_t checksumOffset);

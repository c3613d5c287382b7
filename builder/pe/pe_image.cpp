/*
 * Reads and edits the headers of an i386 or x86-64 PE image held in memory. ParsePeHeaders checks
 * the MZ and PE headers and gathers a PeLayout of offsets, alignments and the end of the image in
 * memory, which the other routines take instead of reading the headers again. ParseStub adds the
 * checks a stub needs, so that AddSfxSection can write a new header into the zeroed slot after the
 * table; ReplaceLastSectionData rewrites the final section in place. Both editors take their
 * counts and offsets from the PeLayout, so it must describe the image as it was before the edit.
 * Each edit changes bytes that PeChecksum sums.
 */
#include "pe/pe_image.h"

#include <string.h>

#include "io/build_error.h"
#include "zip/append_bytes.h"

const char kSfxSectionName[8] = {'_', 's', 'o', 'r', 'v', 'e', 'x', '_'};

// Header offsets (PE/COFF): file header after the signature, optional header
// after the file header, fields relative to the optional header. The fields
// used here sit at the same offsets in PE32 and PE32+ up to the checksum;
// PE32+ drops BaseOfData and widens the image base and the four stack and
// heap sizes, which moves the data directories 16 bytes further.
enum : uint32_t {
  PE_FILE_HEADER = 4,
  PE_OPTIONAL_HEADER = 24,
  FH_MACHINE = 0,
  FH_SECTION_COUNT = 2,
  FH_OPTIONAL_SIZE = 16,
  OH_MAGIC = 0,
  OH_INITIALIZED_DATA = 8,
  OH_ENTRY_POINT = 16,
  OH_SECTION_ALIGNMENT = 32,
  OH_FILE_ALIGNMENT = 36,
  OH_IMAGE_SIZE = 56,
  OH_HEADERS_SIZE = 60,
  OH_CHECKSUM = 64,
  OH_DIRECTORY_COUNT_PE32 = 92,
  OH_DIRECTORY_COUNT_PE32_PLUS = 108,
  DIR_SECURITY = 4,
  SECTION_HEADER_SIZE = 40,
  SH_VIRTUAL_SIZE = 8,
  SH_VIRTUAL_ADDRESS = 12,
  SH_RAW_SIZE = 16,
  SH_RAW_OFFSET = 20,
  SH_CHARACTERISTICS = 36,
  MACHINE_I386 = 0x14C,
  MACHINE_AMD64 = 0x8664,
  MAGIC_PE32 = 0x10B,
  MAGIC_PE32_PLUS = 0x20B,
  SCN_INITIALIZED_DATA = 0x00000040,
  SCN_MEM_READ = 0x40000000,
};

// The sums are 4 + 20 + 240 = 264 and 4 + 20 + 224 = 248. ParsePeHeaders instead takes the table's
// place from SizeOfOptionalHeader, so an image with an optional header of another size puts its
// table elsewhere.
uint32_t SectionTableDistance(StubArch arch) { return arch == StubArch::X64 ? 264 : 248; }

const char* StubArchName(StubArch arch) { return arch == StubArch::X64 ? "x64" : "x86"; }

// Zero is refused on its own, because 0 & (0 - 1) is also 0.
static bool IsPowerOfTwo(uint32_t v) { return v && !(v & (v - 1)); }

PeLayout ParsePeHeaders(const uint8_t* image, uint64_t size, const std::string& label) {
  auto bad = [&](const std::string& what) -> BuildError { return BuildError(label + ": " + what); };
  // At least 0x40 bytes are needed so that the u32 at 0x3C can be read.
  if (size < 0x40 || image[0] != 'M' || image[1] != 'Z') throw bad("not a Windows executable (no MZ header)");
  PeLayout pe;
  pe.peOffset = ReadLe32(image + 0x3C);
  // An offset that is a multiple of 4 keeps checksumOffset even, which lets the word loop in
  // PeChecksum land on both halves of CheckSum.
  if (pe.peOffset % 4 != 0) throw bad("misaligned PE header");
  // The 64-bit sum keeps peOffset + 24 from wrapping. This covers the signature and the 20-byte
  // file header before the optional header's declared size is known.
  if ((uint64_t)pe.peOffset + PE_OPTIONAL_HEADER > size || memcmp(image + pe.peOffset, "PE\0\0", 4) != 0)
    throw bad("not a PE executable");
  const uint8_t* fh = image + pe.peOffset + PE_FILE_HEADER;
  uint16_t machine = ReadLe16(fh + FH_MACHINE);
  if (machine != MACHINE_I386 && machine != MACHINE_AMD64) throw bad("not an x86 (i386) or x64 (x86-64) executable");
  pe.arch = machine == MACHINE_AMD64 ? StubArch::X64 : StubArch::X86;
  pe.sectionCount = ReadLe16(fh + FH_SECTION_COUNT);
  pe.optionalHeaderSize = ReadLe16(fh + FH_OPTIONAL_SIZE);
  uint32_t oh = pe.peOffset + PE_OPTIONAL_HEADER;
  // The machine fixes the format: an AMD64 image must carry the PE32+ magic and an i386 image the
  // PE32 one, so a mismatched pair is refused rather than read at the wrong offsets.
  const bool plus = pe.arch == StubArch::X64;
  const uint32_t directories = plus ? OH_DIRECTORY_COUNT_PE32_PLUS : OH_DIRECTORY_COUNT_PE32;
  // The optional header must reach past NumberOfRvaAndSizes (its offset + 4) and lie in the file.
  // For PE32 that means at least 96 bytes.
  if (pe.optionalHeaderSize < directories + 4 || (uint64_t)oh + pe.optionalHeaderSize > size ||
      ReadLe16(image + oh + OH_MAGIC) != (plus ? MAGIC_PE32_PLUS : MAGIC_PE32))
    throw bad(plus ? "not a PE32+ executable" : "not a PE32 executable");
  pe.directoryCountOffset = oh + directories;
  pe.entryPoint = ReadLe32(image + oh + OH_ENTRY_POINT);
  pe.sectionAlignment = ReadLe32(image + oh + OH_SECTION_ALIGNMENT);
  pe.fileAlignment = ReadLe32(image + oh + OH_FILE_ALIGNMENT);
  pe.checksumOffset = oh + OH_CHECKSUM;
  // After this check AlignUp always gets a nonzero power of two, and the section alignment is
  // never below the file alignment.
  if (!IsPowerOfTwo(pe.fileAlignment) || pe.fileAlignment < 512 || pe.fileAlignment > 0x10000 ||
      !IsPowerOfTwo(pe.sectionAlignment) || pe.sectionAlignment < pe.fileAlignment)
    throw bad("unusual section or file alignment");
  pe.sectionTable = oh + pe.optionalHeaderSize;
  if (pe.sectionCount == 0 || pe.sectionCount > 95 ||
      (uint64_t)pe.sectionTable + SECTION_HEADER_SIZE * pe.sectionCount > size)
    throw bad("damaged section table");
  for (uint32_t i = 0; i < pe.sectionCount; i++) {
    const uint8_t* sh = image + pe.sectionTable + SECTION_HEADER_SIZE * i;
    // A section's extent in memory is its VirtualSize, or its SizeOfRawData when VirtualSize is 0.
    // Example: RVA 0x3000, VirtualSize 0x1234 and alignment 0x1000 give 0x4234, which rounds up to
    // an end of 0x5000.
    uint32_t extent = ReadLe32(sh + SH_VIRTUAL_SIZE) ? ReadLe32(sh + SH_VIRTUAL_SIZE) : ReadLe32(sh + SH_RAW_SIZE);
    uint64_t end = AlignUp((uint64_t)ReadLe32(sh + SH_VIRTUAL_ADDRESS) + extent, pe.sectionAlignment);
    // An end past 0xFFFFFFFF cannot be held as a 32-bit RVA.
    if (end > 0xFFFFFFFFull) throw bad("damaged section table");
    // imageEnd is the highest end over all sections, whatever their order in the table.
    // AddSfxSection places the new section there.
    if (end > pe.imageEnd) pe.imageEnd = (uint32_t)end;
  }
  return pe;
}

Signature SignatureOf(const uint8_t* image, const PeLayout& pe) {
  Signature s;
  // An offset of 0 means the image has no security directory entry; then s stays at offset 0 and
  // length 0.
  if (const uint32_t security = DataDirectoryOffset(image, pe, DIR_SECURITY)) {
    s.offset = ReadLe32(image + security);  // a file offset, not an RVA
    s.length = ReadLe32(image + security + 4);
  }
  return s;
}

PeLayout ParseStub(const std::vector<uint8_t>& image, const std::string& label) {
  PeLayout pe = ParsePeHeaders(image.data(), image.size(), label);
  auto refuse = [&](const std::string& what) -> BuildError { return BuildError(label + ": " + what); };
  const uint8_t* oh = image.data() + pe.peOffset + PE_OPTIONAL_HEADER;
  if (SignatureOf(image.data(), pe).length != 0)
    throw refuse("the stub is signed; a signature would not survive the added section");

  // firstData starts at SizeOfHeaders and drops to the lowest raw offset of any section with file
  // data, so the new header must end below both.
  uint64_t firstData = ReadLe32(oh + OH_HEADERS_SIZE);
  for (uint32_t i = 0; i < pe.sectionCount; i++) {
    const uint8_t* sh = image.data() + pe.sectionTable + SECTION_HEADER_SIZE * i;
    if (memcmp(sh, kSfxSectionName, 8) == 0)
      throw refuse("already has a _sorvex_ section (it is a self-extractor, not a stub)");
    // A section with no raw data occupies no file bytes, so its raw offset is ignored.
    if (ReadLe32(sh + SH_RAW_SIZE) && ReadLe32(sh + SH_RAW_OFFSET) < firstData)
      firstData = ReadLe32(sh + SH_RAW_OFFSET);
  }
  // The slot lies just past the last header. All 40 bytes must fall before firstData, inside the
  // file, and be zero, so that writing the new header overwrites nothing in use.
  uint32_t slot = pe.NewSectionHeader();
  bool room = slot + SECTION_HEADER_SIZE <= firstData && slot + SECTION_HEADER_SIZE <= image.size();
  for (uint32_t i = 0; room && i < SECTION_HEADER_SIZE; i++) room = image[slot + i] == 0;
  if (!room) throw refuse("no room for one more section header before the first section's data");
  return pe;
}

SectionHeader ReadSectionHeader(const uint8_t* image, const PeLayout& pe, uint32_t index) {
  SectionHeader h;
  h.at = pe.sectionTable + SECTION_HEADER_SIZE * index;
  const uint8_t* sh = image + h.at;
  memcpy(h.name, sh, 8);
  h.virtualSize = ReadLe32(sh + SH_VIRTUAL_SIZE);
  h.rva = ReadLe32(sh + SH_VIRTUAL_ADDRESS);
  h.rawSize = ReadLe32(sh + SH_RAW_SIZE);
  h.rawOffset = ReadLe32(sh + SH_RAW_OFFSET);
  h.characteristics = ReadLe32(sh + SH_CHARACTERISTICS);
  return h;
}

uint32_t DataDirectoryOffset(const uint8_t* image, const PeLayout& pe, uint32_t index) {
  // Entries are 8 bytes each and follow the 4-byte count. Directory 4 of a PE32 image is at
  // optional header + 92 + 4 + 32 = +128.
  const uint32_t at = pe.directoryCountOffset + 4 + 8 * index;
  const uint32_t headerEnd = pe.peOffset + PE_OPTIONAL_HEADER + pe.optionalHeaderSize;
  // Both the declared count and the optional header's real size must cover the whole entry. The 0
  // that is returned otherwise can never be a real entry's offset, since the headers come before
  // it.
  if (ReadLe32(image + pe.directoryCountOffset) <= index || at + 8 > headerEnd) return 0;
  return at;
}

void ReplaceLastSectionData(std::vector<uint8_t>& image, const PeLayout& pe, const std::string& content) {
  // The last entry in the table is the section that gets replaced; the caller has made sure it is
  // also last in the file and in memory.
  const SectionHeader last = ReadSectionHeader(image.data(), pe, pe.sectionCount - 1);
  const uint32_t rawSize = (uint32_t)AlignUp(content.size(), pe.fileAlignment);
  // Cutting the file at rawOffset and appending drops the old data and anything after it. The
  // second resize pads with zeros to the aligned size: 0x1234 bytes with a FileAlignment of 0x200
  // give a rawSize of 0x1400.
  image.resize(last.rawOffset);
  image.insert(image.end(), content.begin(), content.end());
  image.resize((size_t)last.rawOffset + rawSize, 0);

  uint8_t* sh = image.data() + last.at;
  WriteLe32(sh + SH_VIRTUAL_SIZE, (uint32_t)content.size());
  WriteLe32(sh + SH_RAW_SIZE, rawSize);
  uint8_t* oh = image.data() + pe.peOffset + PE_OPTIONAL_HEADER;
  // SizeOfImage is worked out from this section alone, which holds only because it is the last
  // section in memory.
  WriteLe32(oh + OH_IMAGE_SIZE, (uint32_t)AlignUp((uint64_t)last.rva + content.size(), pe.sectionAlignment));
  // Unsigned arithmetic: a section that shrinks takes its bytes off again.
  if (last.characteristics & SCN_INITIALIZED_DATA)
    WriteLe32(oh + OH_INITIALIZED_DATA, ReadLe32(oh + OH_INITIALIZED_DATA) - last.rawSize + rawSize);
}

void AddSfxSection(std::vector<uint8_t>& image, const PeLayout& pe, uint32_t rawOffset, uint32_t rawLength) {
  // This writes into the slot that ParseStub found zeroed. pe must still hold the count from
  // before the addition, since both the slot and sectionCount + 1 are derived from it.
  uint8_t* sh = image.data() + pe.NewSectionHeader();
  uint32_t rawSize = (uint32_t)AlignUp(rawLength, pe.fileAlignment);
  // imageEnd is already rounded up to SectionAlignment, so the new section follows every existing
  // one in memory.
  uint32_t address = pe.imageEnd;
  memcpy(sh, kSfxSectionName, 8);
  WriteLe32(sh + SH_VIRTUAL_SIZE, rawLength);
  WriteLe32(sh + SH_VIRTUAL_ADDRESS, address);
  WriteLe32(sh + SH_RAW_SIZE, rawSize);
  WriteLe32(sh + SH_RAW_OFFSET, rawOffset);
  WriteLe32(sh + SH_CHARACTERISTICS, SCN_INITIALIZED_DATA | SCN_MEM_READ);

  uint8_t* fh = image.data() + pe.peOffset + PE_FILE_HEADER;
  WriteLe16(fh + FH_SECTION_COUNT, (uint16_t)(pe.sectionCount + 1));
  uint8_t* oh = image.data() + pe.peOffset + PE_OPTIONAL_HEADER;
  // Example: imageEnd 0x9000 and rawLength 0x2345 end at 0xB345, which rounds to a SizeOfImage of
  // 0xC000 with an alignment of 0x1000.
  WriteLe32(oh + OH_IMAGE_SIZE, (uint32_t)AlignUp((uint64_t)address + rawLength, pe.sectionAlignment));
  // Initialised data grows by the padded size in the file, not by rawLength.
  WriteLe32(oh + OH_INITIALIZED_DATA, ReadLe32(oh + OH_INITIALIZED_DATA) + rawSize);
}

uint32_t PeChecksum(const uint8_t* file, uint64_t size, uint64_t checksumOffset) {
  uint64_t sum = 0;
  for (uint64_t i = 0; i + 1 < size; i += 2) {
    // Both 16-bit halves of the 32-bit CheckSum field are skipped. This works only because
    // checksumOffset is even and i steps by 2.
    if (i == checksumOffset || i == checksumOffset + 2) continue;
    sum += ReadLe16(file + i);
    // Adding the carry back after each word keeps a 16-bit one's-complement sum. The total before
    // folding never exceeds 0xFFFF + 0xFFFF, so the folded value fits in 16 bits.
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  if (size & 1) {
    sum += file[size - 1];
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  // The file length is added to the folded sum as a plain integer, and the result is cut to 32
  // bits.
  return (uint32_t)(sum + size);
}

// The stub's code travels deflated, which keeps the stub within its size
// budget. The linker puts this file, the code decoder and the fixed texts in
// `.text`; all other code and read-only data goes to
// `.ztext`, at the addresses it will run from. After linking,
// tools/stubpack/stubpack.py replaces the bytes of `.ztext` with a PackHeader
// and one raw deflate stream that holds the code followed by its relocation
// list, and takes those relocations out of the image's own table (the
// loader would otherwise patch the deflated bytes). Two transforms make the
// code deflate better: each call or jump with a 32-bit displacement (opcode
// E8 or E9) holds its target as an offset from the section's start instead,
// so that calls to one routine look alike; and the relocation list holds the
// steps between relocated places, one byte each where the step is 1 to 255,
// else a zero byte and the step in 16 bits.
//
// SfxStart, the process entry point, restores the code in place before any
// of it runs:
//   1. copy the deflated stream aside, and decode it there;
//   2. refuse a damaged file: the decoded bytes must have the size and the
//      checksum the packer recorded;
//   3. turn the call targets back into displacements, copy the code over
//      the stream, and add the distance between the actual and the linked
//      image base at each listed place, as the loader does for the rest of
//      the image (the stub keeps its relocations, so it can be loaded
//      anywhere);
//   4. make the section execute-and-read only (it was read-write until now,
//      never writable and executable at once), and enter SfxEntry. On x86
//      the instruction fetch sees stores without a flush, and the
//      protection change is a system call in between.
#include "platform/platform.h"
#include "platform/win32/code_inflate.h"
#include "services/fatal.h"

// Written by the packer at the start of `.ztext`.
struct PackHeader {
  uint32_t codeSize;    // bytes of code restored at the section's start
  uint32_t packedSize;  // bytes of the deflate stream after this header
  uint32_t listSize;    // bytes of the relocation list after the code
  uint32_t checksum;    // CodeChecksum of the decoded code and list
  uint64_t imageBase;   // the base the code was linked for
};

// The bounds of `.ztext`, from the linker script.
extern "C" uint8_t ztextStart[] __asm__("__ztext_start__");
extern "C" uint8_t ztextEnd[] __asm__("__ztext_end__");
extern "C" void SfxEntry();

[[noreturn]] static void Refuse(const char* text) {
  MessageBoxA(nullptr, text, kBoxTitle, MB_ICONERROR | MB_OK);
  ExitProcess(0);
}

extern "C" void SfxStart() {
  const PackHeader header = *(const PackHeader*)ztextStart;
  const uint32_t room = (uint32_t)(ztextEnd - ztextStart);
  const uint32_t decodedSize = header.codeSize + header.listSize;
  if (header.codeSize > room || header.packedSize > room - sizeof header || header.listSize > room)
    Refuse(kHeaderCorruptText);
  uint8_t* work = (uint8_t*)LocalAlloc(LMEM_FIXED, header.packedSize + decodedSize);
  if (!work) Refuse(kNotEnoughMemoryText);
  memcpy(work, ztextStart + sizeof header, header.packedSize);
  uint8_t* code = work + header.packedSize;
  if (CodeInflate(work, header.packedSize, code, decodedSize) != (long)decodedSize ||
      CodeChecksum(code, decodedSize) != header.checksum)
    Refuse(kHeaderCorruptText);

  for (uint32_t i = 0; i + 5 <= header.codeSize; i++) {
    if ((code[i] & 0xFE) == 0xE8) {
      *(uint32_t*)(code + i + 1) -= i + 5;
      i += 4;
    }
  }
  memcpy(ztextStart, code, header.codeSize);
  const uintptr_t delta = (uintptr_t)GetModuleHandleA(nullptr) - (uintptr_t)header.imageBase;
  const uint8_t* step = code + header.codeSize;
  const uint8_t* end = step + header.listSize;
  uint32_t at = 0;
  while (step < end) {
    uint32_t next = *step++;
    if (!next) {
      next = step[0] | step[1] << 8;
      step += 2;
    }
    at += next;
    if (at + sizeof(uintptr_t) > header.codeSize) Refuse(kHeaderCorruptText);
    *(uintptr_t*)(ztextStart + at) += delta;
  }
  DWORD previous;
  if (!VirtualProtect(ztextStart, header.codeSize, PAGE_EXECUTE_READ, &previous)) Refuse(kNotEnoughMemoryText);
  LocalFree(work);
  SfxEntry();
}

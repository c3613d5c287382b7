// Fuzz target: the volume-label grammar of spanned sets. Any label (as the
// drive reports it, up to the 31 characters a label holds) is read by
// ReadDiskNumber; a disk number may only come from a label that begins with
// the set's prefix and carries that number's digits, and nothing may crash or
// read past the label.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "extract/spanned.h"
#include "platform/posix/posix_control.h"
#include "state/extract_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string folder = [] {
    char pattern[] = "/tmp/label-fuzz-XXXXXX";
    return std::string(mkdtemp(pattern));
  }();
  std::string label((const char*)data, size);
  label.resize(strnlen(label.c_str(), 31));  // a label ends at its NUL
  ResetExtractState();
  PosixResetPlatform();
  PosixMapDrive('A', folder, DRIVE_REMOVABLE);
  PosixSetVolumeLabel('A', label);
  uint16_t number = ReadDiskNumber("A:");
  if (number != NO_DISK_NUMBER) {
    if (label.compare(0, 7, "PKBACK#") != 0) abort();
    if (label.find(std::to_string(number)) == std::string::npos) abort();
  }
  return 0;
}

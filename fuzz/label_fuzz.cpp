// Fuzz target: the volume-label grammar of spanned sets. Any label (as the
// drive reports it, up to the 31 characters a label holds) is read by
// ReadDiskNumber, and the number must be exactly the one that the grammar,
// written out here a second time as a pattern, gives: "PKBACK#", anything up
// to the first ' ' or '.', anything but digits, then the number, whose
// leading zeros do not count; no number, or one of 65535 and more, names no
// disk. Nothing may crash or read past the label.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <regex>
#include <string>

#include "extract/spanned.h"
#include "platform/posix/posix_control.h"
#include "state/extract_state.h"

namespace {

uint16_t NumberByTheGrammar(const std::string& label) {
  static const std::regex grammar("^PKBACK#[^ .]*[ .][^0-9]*0*([0-9]+)");
  std::smatch match;
  if (!std::regex_search(label, match, grammar)) return NO_DISK_NUMBER;
  std::string digits = match[1].str();
  if (digits.size() > 5) return NO_DISK_NUMBER;
  unsigned long number = std::stoul(digits);
  return number >= NO_DISK_NUMBER ? NO_DISK_NUMBER : (uint16_t)number;
}

}  // namespace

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
  uint16_t number = ReadDiskNumber("A:"), expected = NumberByTheGrammar(label);
  if (number != expected) {
    fprintf(stderr, "label \"%s\": read as %u, the grammar gives %u\n", label.c_str(), number, expected);
    abort();
  }
  return 0;
}

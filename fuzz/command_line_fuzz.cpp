// Fuzz target: the command line as the entry point cuts it and start-up
// reads it: CutProgramName, HasInfoOption and ParseCommandLine over any
// bytes. Nothing may crash or touch memory it does not own, the Unzip To
// folder stays within its buffer, and the tail never lies outside the line.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "platform/posix/posix_control.h"
#include "startup/command_line.h"
#include "startup/entry.h"
#include "state/extract_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string line((const char*)data, size);
  line.resize(strlen(line.c_str()));  // a command line ends at its NUL
  ResetExtractState();
  PosixResetPlatform();
  PosixSetCodePage(size && data[0] & 1 ? 932 : 1252);  // double-byte names too
  const char* tail = CutProgramName(line.c_str());
  if (tail < line.c_str() || tail > line.c_str() + line.size()) abort();
  std::string copy = tail;
  HasInfoOption(copy.c_str());
  ParseCommandLine(&copy[0]);
  if (strnlen(state.unzipFolder, FOLDER_SIZE) >= FOLDER_SIZE) abort();
  return 0;
}

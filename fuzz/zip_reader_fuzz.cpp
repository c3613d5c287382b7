// Fuzz target: the builder's reading of an input ZIP file. Any bytes are
// either read as an archive whose entries all pass the builder's checks, or
// refused with a BuildError that says why; nothing else may come out of it,
// and nothing may crash or touch memory it does not own.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "build_error.h"
#include "entry_data.h"
#include "zip_reader.h"

void Warn(const std::string&) {}
void Note(const std::string&) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    ZipImage image = ReadZipImage(data, size, "input");
    CheckEntryNames("input", image.archive);
    for (const ZipEntry& e : image.archive.entries) {
      if (e.sourceOffset > size || e.compressedSize > size - e.sourceOffset) abort();  // read outside the input
      if (!e.IsEncrypted()) EntryDataProblem(data + e.sourceOffset, e);
    }
  } catch (const BuildError& e) {
    if (std::string(e.what()).empty()) abort();  // a refusal must say why
  }
  return 0;
}

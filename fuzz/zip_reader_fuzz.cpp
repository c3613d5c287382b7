// Fuzz target: the builder's reading of an input ZIP file. Any bytes are
// either read as an archive whose entries all pass the builder's checks, or
// refused with a BuildError that says why; nothing else may come out of it,
// and nothing may crash or touch memory it does not own. Local headers held
// to their central records as the stub reads them are also held to them as
// writers leave them: what the strict reading takes, the other takes alike.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "io/build_error.h"
#include "zip/entry_data.h"
#include "zip/zip_reader.h"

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
  ZipImage strict;
  try {
    strict = ReadZipImage(data, size, "input", LOCAL_AS_THE_STUB_READS_THEM);
  } catch (const BuildError& e) {
    if (std::string(e.what()).empty()) abort();
    return 0;
  }
  try {
    ZipImage lenient = ReadZipImage(data, size, "input");
    if (strict.archive.entries.size() != lenient.archive.entries.size()) abort();
    for (size_t i = 0; i < strict.archive.entries.size(); i++)
      if (strict.archive.entries[i].sourceOffset != lenient.archive.entries[i].sourceOffset) abort();
  } catch (const BuildError& e) {
    fprintf(stderr, "taken as the stub reads it, refused as writers leave it: %s\n", e.what());
    abort();
  }
  return 0;
}

// builder/zip: reading and writing ZIP archives, entry names included.
//
// Runs the data of one entry through zlib: inflated (or taken as stored), its
// size and CRC-32 compared with the entry's. Used on the input archive before
// anything is written and again on the output in the read-back.
#pragma once

#include <stdint.h>

#include <string>

#include "zip/zip_model.h"

// "" when the data is sound, else what is wrong with it.
std::string EntryDataProblem(const uint8_t* data, const ZipEntry& e);

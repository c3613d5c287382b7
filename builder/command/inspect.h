// builder/command: the sorvex-build command, its options and what it does.
//
// sorvex-build --list: what a self-extractor holds, read from the file the
// way the stub and an ordinary ZIP reader see it: the kind of stub, the stub
// CRC and the range it covers, the flags by name, the four texts, the
// entries (laid out as `unzip -l` lays them out), whether each check that
// the stub makes at start-up would pass, and the builder's own read-back.
#pragma once

#include <stdio.h>

#include <string>

// Prints the listing to out. True when every start-up check would pass and
// the read-back finds the file sound. Throws BuildError when the file is no
// self-extractor at all (no PE image or no configuration block).
bool ListSelfExtractor(const std::string& path, FILE* out);

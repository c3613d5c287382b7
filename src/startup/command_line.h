// The command line's options: "-info", and the first '-' or '/' option,
// AUTO (with an optional Unzip To folder) or NOAUTO.
#pragma once

// True when the tail holds "-info" anywhere (same case), even inside another
// word or a folder name.
bool HasInfoOption(const char* tail);

// Applies the first option of the tail: NOAUTO clears autoMode; AUTO sets it
// and takes what follows (after spaces, without its quotes when quoted) as
// unzipFolder, cut at a character boundary to fit. Upper-cases the option
// word in place. Anything else changes nothing.
void ParseCommandLine(char* tail);

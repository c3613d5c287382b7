// Disk-spanned archives: asking for a disk and opening its volume file.
#pragma once

#include "platform/platform.h"

// Closes the current volume, asks for disk `disk`, checks its label and
// opens its volume file (".EXE" or ".ZIP") at offset 0 into archiveFile;
// currentDisk then holds `disk`. The user's Abort ends the run (code 2).
void PromptForDisk(uint16_t disk, BOOL volumesAreExe);

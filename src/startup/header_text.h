// The header text block: the five strings that the builder writes between
// the stub and the archive (folder, an unused string, start-up message,
// caption, info text).
#pragma once

#include "format/sfx_config.h"  // the limits of the block and its texts

// Reads the block from archiveFile into unzipFolder, startupMessage,
// captionText (only with SFX_CAPTION) and infoText. Nothing happens when
// headerTextOffset is 0. A seek or read failure, a block that ends before it
// begins, or no memory for the start-up message is ShowHeaderCorrupt.
// Strings longer than their buffers are cut at a character boundary; strings
// missing at the end of the block are taken as empty.
void ReadHeaderText();

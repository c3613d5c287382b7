// Disk-spanned archives: interim form. A self-extractor with the spanned bit
// cannot be served yet, so asking for a disk ends start-up (or the run) with
// the header-corrupt box, as a volume that cannot be opened does. The real
// disk prompt, label check and volume opening replace this.
#include "extract/spanned.h"

#include "services/fatal.h"

void PromptForDisk(uint16_t, BOOL) { ShowHeaderCorrupt(); }

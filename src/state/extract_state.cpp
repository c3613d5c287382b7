// The one instance of the process-wide state record.
#include "state/extract_state.h"

#include <string.h>

ExtractState state;

void ResetExtractState() { memset(&state, 0, sizeof state); }

// The guarded extraction run that the Unzip command starts.
#pragma once

// Walks the whole archive into the Unzip To folder under the run guard.
// Returns 0 when the walk completed, or the abort code: 1 for Cancel at an
// overwrite question, 2 for every other abort (its box already shown).
int RunExtraction();

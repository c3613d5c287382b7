// The guarded extraction run that the Unzip command starts.
#pragma once

// Walks the whole archive into the Unzip To folder under the run guard.
// The count of kept files starts at 0 (the caller resets the others).
// Returns 0 when the walk completed, or the
// abort code: 1 for Cancel at an overwrite question, 2 for every other abort
// (its box already shown). state.exitCode tells the outcome: EXIT_DONE,
// EXIT_SKIPPED when existing files were kept, or the code of the abort.
int RunExtraction();

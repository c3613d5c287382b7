// builder/command: the sorvex-build command, its options and what it does.
//
// The progress line of a long build, on a terminal: entries and bytes
// written so far, the rate and the time left, redrawn in place on stderr at
// most ten times a second, and once more, complete, at the end. A disabled
// Progress prints nothing (stderr is not a terminal, or --quiet).
#pragma once

#include <stddef.h>
#include <stdint.h>

class Progress {
 public:
  Progress(bool enabled, size_t entries, uint64_t bytes);
  // bytesInEntry bytes of the current entry's data are done.
  void Within(uint64_t bytesInEntry);
  // The current entry is written; it had `bytes` bytes of data.
  void EntryDone(uint64_t bytes);
  // Draws the complete line and ends it.
  void Finish();

 private:
  void Draw(bool force);

  bool enabled_;
  size_t entries_, entriesDone_ = 0;
  uint64_t bytes_, bytesDone_ = 0, bytesInEntry_ = 0;
  double start_, lastDraw_ = -1;
};

// The decisions of the main dialog and the meter, as plain functions of
// plain values, so that the native tests can check them without windows.
#pragma once

#include <stdint.h>

#include "startup/sfx_config.h"

enum {
  PROMPT_NAME_LIMIT = 24,        // longer file names are not spelt out in the prompt
  METER_DELAY_LIMIT = 0x80000,   // archives whose end record lies below wait for the timer
};

// Whether the prompt names the file itself (else it says "this self-extractor
// file").
inline bool PromptNamesFile(const char* name) {
  int length = 0;
  while (name[length] && length <= PROMPT_NAME_LIMIT) length++;
  return length <= PROMPT_NAME_LIMIT;
}

// Whether a run starts with the delay timer (the meter then shows only if the
// run is still going at the first tick) or with the meter shown at once: a
// large archive or a spanned set shows it at once.
inline bool MeterWaitsForTimer(uint32_t endRecordOffset, uint32_t flags) {
  return (int32_t)endRecordOffset < METER_DELAY_LIMIT && (flags & SFX_SPANNED) == 0;
}

// What the delay timer decides at its tick: show the meter when the run is
// still going and less than a third of the total has been written.
inline bool TimerShowsMeter(bool extracting, uint32_t bytesDone, uint32_t totalSize) {
  return extracting && bytesDone < totalSize / 3;
}

// The filled width of a meter width pixels wide. A range of 0 draws nothing
// filled; a position past the range fills the whole bar and more (the
// caller's rectangle clips it).
inline int32_t MeterFilledWidth(int32_t width, uint16_t position, uint16_t range) {
  if (range == 0) return 0;
  return width * (int32_t)position / (int32_t)range;
}

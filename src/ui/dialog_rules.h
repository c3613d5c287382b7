// The decisions of the main dialog and the meter, as plain functions of
// plain values, so that the native tests can check them without windows.
#pragma once

#include <stdint.h>

#include "format/sfx_config.h"
#include "state/extract_state.h"

enum {
  PROMPT_NAME_LIMIT = 24,       // longer file names are not spelt out in the prompt
  METER_DELAY_LIMIT = 0x80000,  // archives whose end record lies below wait for the timer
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
// bytesDone < totalSize / 3 is 3 (bytesDone + 1) <= totalSize, made here in
// 64 bits without a division (the stub has no 64-bit division routine) and
// without an overflow.
inline bool TimerShowsMeter(bool extracting, uint64_t bytesDone, uint64_t totalSize) {
  if (!extracting || bytesDone >= totalSize) return false;
  uint64_t rest = totalSize - bytesDone;
  return rest >= 3 && ((rest - 3) >> 1) >= bytesDone;
}

// The filled width of a meter width pixels wide. A range of 0 draws nothing
// filled; a position past the range fills the whole bar and more (the
// caller's rectangle clips it).
inline int32_t MeterFilledWidth(int32_t width, uint16_t position, uint16_t range) {
  if (range == 0) return 0;
  return width * (int32_t)position / (int32_t)range;
}

// ---- The companion archiver's command -------------------------------------------

enum {
  COMPANION_VALUE_LIMIT = 261,               // the registry value read: 260 characters and the NUL
  COMPANION_PATH_LIMIT = EXE_PATH_SIZE - 1,  // the longest exePath: any that Windows takes
  // The command: the value's first token, a space, the quoted path of this
  // file and the NUL. Room for the longest of each, so nothing is ever cut
  // (allocated: far more than a stack frame should hold).
  COMPANION_COMMAND_SIZE = COMPANION_VALUE_LIMIT + 1 + COMPANION_PATH_LIMIT + 2 + 1,
};

// Makes the companion's command line in command, which holds the registered
// value (the companion's own command line for opening a file) and has
// COMPANION_COMMAND_SIZE bytes: the value is cut after its first space and
// the quoted exePath follows. A value with no space is taken as the program
// alone, and a space is put behind it. With zipVolumes (a spanned set of
// ".ZIP" volumes) the three characters before the closing quote become
// "zip", when the path has that many.
inline void BuildCompanionCommand(char* command, const char* exePath, bool zipVolumes) {
  size_t at = 0;
  while (command[at] && command[at] != ' ' && at < COMPANION_VALUE_LIMIT - 1) at++;
  command[at++] = ' ';
  command[at++] = '"';
  size_t pathStart = at;
  for (size_t i = 0; exePath[i] && i < COMPANION_PATH_LIMIT; i++) command[at++] = exePath[i];
  size_t pathLength = at - pathStart;
  command[at++] = '"';
  command[at] = 0;
  if (zipVolumes && pathLength >= 3) {
    command[at - 4] = 'z';
    command[at - 3] = 'i';
    command[at - 2] = 'p';
  }
}

// Msg 38 with a file name of up to 263 bytes (a longer one is shortened in
// the middle).
enum { HELP_TEXT_SIZE = 900 };

/*
 * Progress keeps running totals. EntryDone adds a finished entry's bytes to bytesDone_, and Within
 * sets how far the current entry has got. Draw adds the two and compares the sum with bytes_. Draw
 * skips its own calls through lastDraw_ unless forced, so Finish always draws once more before
 * ending the line.
 */
#include "command/progress.h"

#include <stdio.h>
#include <time.h>

static double Now() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

// 1234567 -> "1.2 MiB"
static void Size(char* out, size_t length, double bytes) {
  static const char* const units[] = {"B", "KiB", "MiB", "GiB"};
  int unit = 0;
  while (bytes >= 1024 && unit < 3) bytes /= 1024, unit++;
  // The unit stops at GiB: 5 TiB shows as "5120.0 GiB". Below 1024 no division happens, so a byte
  // count prints with no decimals ("512 B").
  snprintf(out, length, unit ? "%.1f %s" : "%.0f %s", bytes, units[unit]);
}

Progress::Progress(bool enabled, size_t entries, uint64_t bytes)
    : enabled_(enabled), entries_(entries), bytes_(bytes), start_(Now()) {}

void Progress::Within(uint64_t bytesInEntry) {
  bytesInEntry_ = bytesInEntry;
  Draw(false);
}

void Progress::EntryDone(uint64_t bytes) {
  entriesDone_++;
  bytesDone_ += bytes;
  bytesInEntry_ = 0;
  Draw(false);
}

void Progress::Finish() {
  if (!enabled_) return;
  Draw(true);
  fputc('\n', stderr);
}

void Progress::Draw(bool force) {
  if (!enabled_) return;
  double now = Now();
  // lastDraw_ starts at -1, so the first call always draws; after that a call less than 0.1 s
  // after the last drawn one is dropped.
  if (!force && lastDraw_ >= 0 && now - lastDraw_ < 0.1) return;
  lastDraw_ = now;
  uint64_t done = bytesDone_ + bytesInEntry_;
  double elapsed = now - start_;
  char doneText[32], totalText[32], rateText[32], left[48] = "";
  Size(doneText, sizeof doneText, (double)done);
  Size(totalText, sizeof totalText, (double)bytes_);
  double rate = elapsed > 0 ? (double)done / elapsed : 0;
  Size(rateText, sizeof rateText, rate);
  // The time-left part stays empty when nothing is done yet (the rate is 0) or every byte is done.
  // Example: 30 MiB left at 10 MiB/s gives about 3 s.
  if (rate > 0 && done < bytes_) snprintf(left, sizeof left, ", %.0f s left", (double)(bytes_ - done) / rate + 0.5);
  // \r returns to the start of the line, \033[K clears what a longer line left.
  fprintf(stderr, "\rsorvex-build: %zu/%zu entries, %s of %s, %s/s%s\033[K", entriesDone_, entries_, doneText,
          totalText, rateText, left);
  fflush(stderr);
}

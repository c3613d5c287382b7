/*
 * Byte-for-byte, case-sensitive prefix test; an empty prefix matches every text.
 */
#include "startup/bounded_copy.h"

bool StartsWith(const char* text, const char* prefix) {
  while (*prefix && *text == *prefix) {
    text++;
    prefix++;
  }
  // A shorter text stops the loop at its NUL, leaving prefix unfinished.
  return *prefix == 0;
}

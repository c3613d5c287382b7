// The password the user typed, and the wipe that secrets get before their
// memory is given back: the password's block and the cipher keys leave no
// copy behind in freed memory or in the state record.
#pragma once

#include <stddef.h>

#include "platform/platform.h"

// Overwrites n bytes at p with zeros through a volatile pointer, so that the
// compiler cannot drop the stores as dead ones before a free.
inline void SecureWipe(void* p, size_t n) {
  volatile BYTE* q = (volatile BYTE*)p;
  while (n--) *q++ = 0;
}

// Replaces state.password with a copy of the length bytes at typed (a NUL
// follows them) in a global block; false, with no password kept, when the
// block cannot be had.
bool StorePassword(const char* typed, size_t length);

// Wipes and frees the password's block (state.password becomes null) and
// wipes the cipher keys it set up.
void ReleasePassword();

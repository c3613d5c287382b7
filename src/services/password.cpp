// The password block: a movable global block, locked for as long as it is
// kept, wiped before it is freed.
#include "services/password.h"

#include <string.h>

#include "state/extract_state.h"

bool StorePassword(const char* typed, size_t length) {
  ReleasePassword();
  HGLOBAL block = GlobalAlloc(GHND, length + 1);
  char* password = block ? (char*)GlobalLock(block) : nullptr;
  if (!password) {
    if (block) GlobalFree(block);
    return false;
  }
  memcpy(password, typed, length);
  password[length] = 0;
  state.password = password;
  return true;
}

void ReleasePassword() {
  SecureWipe(&state.zipKeys, sizeof state.zipKeys);
  SecureWipe(&state.zipAes, sizeof state.zipAes);
  if (!state.password) return;
  SecureWipe(state.password, strlen(state.password));
  HGLOBAL block = GlobalHandle(state.password);
  GlobalUnlock(block);
  GlobalFree(block);
  state.password = nullptr;
}

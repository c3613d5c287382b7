// Placeholder until the traditional decryption lands: keeps the tree linking.
#include "codec/zip_crypto.h"

void DecryptBuffer(uint8_t*, uint32_t) {}

// The \\?\ form of a long path: see extended_path.h. Plain code over
// UTF-16 units, built into the stub and natively (for its tests).
#include "platform/extended_path.h"

static bool IsSeparator(WCHAR c) { return c == '\\' || c == '/'; }

static bool IsLetter(WCHAR c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Appends text to out at *at, within size units; false when it does not fit.
static bool Put(WCHAR* out, int size, int* at, const char* text) {
  for (; *text; text++) {
    if (*at >= size - 1) return false;
    out[(*at)++] = (WCHAR)*text;
  }
  return true;
}

int ExtendedPathForm(const WCHAR* path, WCHAR* out, int size) {
  int at = 0;
  // Already extended, or a device: as it stands.
  if (IsSeparator(path[0]) && IsSeparator(path[1]) && (path[2] == '?' || path[2] == '.') && IsSeparator(path[3])) {
    while (path[at]) {
      if (at >= size - 1) return 0;
      out[at] = path[at];
      at++;
    }
    out[at] = 0;
    return at;
  }
  // The root, which ".." never climbs above: the drive, or server and share.
  const WCHAR* rest;
  int rootComponents = 0;
  if (IsLetter(path[0]) && path[1] == ':' && IsSeparator(path[2])) {
    if (!Put(out, size, &at, "\\\\?\\") || at + 2 >= size) return 0;
    out[at++] = path[0];
    out[at++] = ':';
    rest = path + 2;
  } else if (IsSeparator(path[0]) && IsSeparator(path[1]) && path[2] && !IsSeparator(path[2])) {
    if (!Put(out, size, &at, "\\\\?\\UNC")) return 0;
    rest = path + 1;
    rootComponents = 2;  // server and share
  } else {
    return 0;
  }
  const int base = at;  // out[base..at) holds the components, each after a '\'
  int components = 0;
  while (*rest) {
    while (IsSeparator(*rest)) rest++;
    if (!*rest) break;
    const WCHAR* start = rest;
    while (*rest && !IsSeparator(*rest)) rest++;
    int n = (int)(rest - start);
    bool onlyDots = true;
    for (int i = 0; i < n; i++)
      if (start[i] != '.') onlyDots = false;
    if (onlyDots && n == 1) continue;
    if (onlyDots && n == 2) {
      if (components > rootComponents) {  // take the last component away
        while (at > base && out[at - 1] != '\\') at--;
        at--;
        components--;
      }
      continue;
    }
    // Trailing dots and spaces are not part of the name.
    while (n > 0 && (start[n - 1] == '.' || start[n - 1] == ' ')) n--;
    if (n == 0) continue;
    if (at + 1 + n >= size) return 0;
    out[at++] = '\\';
    for (int i = 0; i < n; i++) out[at++] = start[i];
    components++;
  }
  // A path that ends in a separator keeps one (a folder, a drive's root).
  if ((at == base || IsSeparator(rest[-1])) && (at == base || out[at - 1] != '\\')) {
    if (at + 1 >= size) return 0;
    out[at++] = '\\';
  }
  out[at] = 0;
  return at;
}

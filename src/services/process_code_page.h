// The process code page, and the legacy one that names and texts written
// without a mark are read in.
//
// The manifest asks for UTF-8 as the process code page. Windows 10 1903 and
// later, Windows 11 and Wine honour it: every A call then takes and gives
// UTF-8, so paths and names outside the user's legacy code page work through
// the same calls. Older Windows ignores the request and the legacy ANSI code
// page rules, exactly as before. The stub tells the two apart at run time by
// GetACP() == CP_UTF8.
#pragma once

#include "platform/platform.h"

// True where the process code page is UTF-8.
inline bool IsUtf8Process() { return GetACP() == CP_UTF8; }

// The system's legacy ANSI code page: GetACP() where that is not UTF-8,
// otherwise the system locale's default ANSI code page (GetLocaleInfo), the
// one GetACP() would give without the manifest. Archives and header texts
// written without a UTF-8 mark are in it; so is the choice of the dialogs'
// double-byte font.
UINT LegacyCodePage();

// Converts text, written in code page from (CP_UTF8 or a legacy one), into
// the process code page in out (outSize bytes), through UTF-16 with the
// system's own calls. A character the process code page lacks becomes '_'
// (never a best-fit look-alike), and so do bytes that are no character of
// from (they decode to U+FFFD), so invalid UTF-8 is never passed on.
// *replaced tells whether any '_' was put in. FALSE when out is too small.
BOOL ToProcessCodePage(UINT from, const char* text, char* out, int outSize, BOOL* replaced);

// Copies src into dst, a buffer of size bytes (size >= 1), cutting it where
// the next whole character (single- or double-byte in a legacy code page,
// up to four bytes in UTF-8)
// would leave no room for the NUL. dst is always NUL-terminated.
void CopyBounded(char* dst, size_t size, const char* src);

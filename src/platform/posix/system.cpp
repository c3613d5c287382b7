// Native environment, code page, time conversion, modules and the abort exit.
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>
#include <vector>

#include "platform/posix/posix_internal.h"

namespace {
UINT codePage = 1252;        // the system's legacy ANSI code page
bool utf8Process = false;    // the manifest's UTF-8 code page honoured
DWORD version = 0x0A280105;  // NT family (top bit clear), 5.1, build 2600
WORD uiLanguage = 0x0409;    // English (United States)
}  // namespace

void PosixSetCodePage(UINT cp) { codePage = cp; }
void PosixSetUtf8Process(bool on) { utf8Process = on; }
void PosixSetVersion(DWORD v) { version = v; }
void PosixSetUiLanguage(WORD id) { uiLanguage = id; }

void PosixResetPlatform() {
  PosixResetFiles();
  PosixClearFaults();
  PosixResetBoxes();
  PosixResetUi();
  PosixSetRandomSource(nullptr);
  PosixResetPrograms();
  codePage = 1252;
  utf8Process = false;
  version = 0x0A280105;
  uiLanguage = 0x0409;
}

DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size) {
  const char* value = getenv(name);
  if (!value) return 0;
  size_t len = strlen(value);
  if (len + 1 > size) return (DWORD)len + 1;  // too small: the size needed
  memcpy(buffer, value, len + 1);
  return (DWORD)len;
}

// The host's variables are UTF-8, as Windows' W calls see them in UTF-16.
DWORD GetEnvironmentVariableW(const WCHAR* name, WCHAR* buffer, DWORD size) {
  std::string narrow;
  for (const WCHAR* p = name; *p; p++) narrow += (char)*p;  // ASCII names only
  const char* value = getenv(narrow.c_str());
  if (!value) return 0;
  std::vector<WCHAR> wide(strlen(value) + 1);
  int units = MultiByteToWideChar(CP_UTF8, 0, value, -1, wide.data(), (int)wide.size());
  if ((DWORD)units > size) return (DWORD)units;  // too small: the size needed
  memcpy(buffer, wide.data(), (size_t)units * sizeof(WCHAR));
  return (DWORD)units - 1;
}

DWORD GetVersion(void) { return version; }
UINT SetErrorMode(UINT) { return 0; }
WORD GetUserDefaultUILanguage(void) { return uiLanguage; }
UINT GetACP(void) { return utf8Process ? (UINT)CP_UTF8 : codePage; }

int GetLocaleInfoA(DWORD, DWORD type, LPSTR data, int size) {
  if (type != (LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER) || size < (int)sizeof(DWORD)) return 0;
  DWORD number = codePage;
  memcpy(data, &number, sizeof number);
  return (int)sizeof number;
}

// Lead bytes of the double-byte code pages.
bool PosixIsLeadByte(UINT cp, BYTE b) {
  switch (cp) {
    case 932:
      return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case 936:
    case 949:
    case 950:
      return b >= 0x81 && b <= 0xFE;
    default:
      return false;
  }
}

LPSTR CharNextA(LPCSTR p) {
  if (!*p) return (LPSTR)p;
  if (PosixIsLeadByte(GetACP(), (BYTE)*p) && p[1]) return (LPSTR)p + 2;
  return (LPSTR)p + 1;
}

// The native build keeps the texts as they are: its OEM and ANSI code pages
// agree on the ASCII range, which is all the message table uses.
BOOL OemToCharBuffA(LPCSTR src, LPSTR dst, DWORD length) {
  memmove(dst, src, length);
  return TRUE;
}

// FILETIME counts 100 ns steps since 1601-01-01; the Unix epoch lies
// 11644473600 seconds later.
static const int64_t kEpochDelta = 11644473600LL;

static void ToFileTime(int64_t unixSeconds, FILETIME* out) {
  uint64_t t = (uint64_t)(unixSeconds + kEpochDelta) * 10000000ULL;
  out->dwLowDateTime = (DWORD)t;
  out->dwHighDateTime = (DWORD)(t >> 32);
}

BOOL DosDateTimeToFileTime(WORD date, WORD time, FILETIME* out) {
  int day = date & 31, month = (date >> 5) & 15, year = 1980 + (date >> 9);
  int sec = (time & 31) * 2, min = (time >> 5) & 63, hour = time >> 11;
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || hour > 23 || min > 59 || sec > 59) return FALSE;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (day > days[month - 1] + (month == 2 && leap)) return FALSE;
  struct tm tm = {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = min;
  tm.tm_sec = sec;
  ToFileTime((int64_t)timegm(&tm), out);  // the fields as they stand, not yet zoned
  return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc) {
  // Entries of one archive often share a time, and every mktime has the C
  // library look at the zone file again: the last answer is kept.
  static uint64_t lastLocal = ~0ULL;
  static FILETIME lastUtc;
  uint64_t t = ((uint64_t)local->dwHighDateTime << 32) | local->dwLowDateTime;
  if (t != lastLocal) {
    time_t fields = (time_t)((int64_t)(t / 10000000ULL) - kEpochDelta);
    struct tm tm;
    gmtime_r(&fields, &tm);
    tm.tm_isdst = -1;
    ToFileTime((int64_t)mktime(&tm), &lastUtc);  // the host's zone, as unzip uses it
    lastLocal = t;
  }
  *utc = lastUtc;
  return TRUE;
}

HMODULE LoadLibraryA(LPCSTR) { return nullptr; }
FARPROC GetProcAddress(HMODULE, LPCSTR) { return nullptr; }
BOOL FreeLibrary(HMODULE) { return TRUE; }

void EndAtStartupGuard(int, AbortContext startupGuard) { FIRE_GUARD(startupGuard); }

std::vector<std::string>& PosixSystemLibraryLoads() {
  static std::vector<std::string> names;
  return names;
}

HMODULE LoadSystemLibrary(const char* name) {
  PosixSystemLibraryLoads().push_back(name);
  return LoadLibraryA(name);
}

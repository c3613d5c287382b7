// The stub's calls that name a file or folder, through their W forms.
//
// Windows and Wine hold the A form of a file call to 260 characters
// whatever the path's form (the A path is converted into a buffer of that
// size), while the W form takes a path of about 32,767 units in the
// \\?\ form. So each call converts its path from the process code page (UTF-8
// where the manifest's request is honoured, the legacy code page elsewhere,
// exactly as the A call would) and, from EXTENDED_PATH_FROM units on, puts
// it in the \\?\ form, made absolute and clean (extended_path.h). Shorter
// paths go to the W call as the A call would have passed them.
#include <string.h>

#include "platform/extended_path.h"
#include "platform/platform.h"

// The path in UTF-16 as the A call would read it, in memory of its own.
static WCHAR* WideText(LPCSTR path) {
  int units = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
  WCHAR* wide = units > 0 ? (WCHAR*)LocalAlloc(LMEM_FIXED, (SIZE_T)units * sizeof(WCHAR)) : nullptr;
  if (wide && !MultiByteToWideChar(CP_ACP, 0, path, -1, wide, units)) {
    LocalFree(wide);
    return nullptr;
  }
  return wide;
}

// The \\?\ form of wide, absolute first (a relative Unzip To folder names
// one under the current folder) and clean, in memory of room units at least.
static WCHAR* ExtendedForm(const WCHAR* wide, DWORD room) {
  DWORD full = GetFullPathNameW(wide, 0, nullptr, nullptr);
  WCHAR* absolute = full ? (WCHAR*)LocalAlloc(LMEM_FIXED, (SIZE_T)full * sizeof(WCHAR)) : nullptr;
  if (room < full + EXTENDED_PREFIX_UNITS) room = full + EXTENDED_PREFIX_UNITS;
  WCHAR* extended = absolute ? (WCHAR*)LocalAlloc(LMEM_FIXED, (SIZE_T)room * sizeof(WCHAR)) : nullptr;
  bool made = extended && GetFullPathNameW(wide, full, absolute, nullptr) < full &&
              ExtendedPathForm(absolute, extended, (int)room) > 0;
  if (absolute) LocalFree(absolute);
  if (made) return extended;
  if (extended) LocalFree(extended);
  SetLastError(ERROR_FILENAME_EXCED_RANGE);
  return nullptr;
}

WCHAR* FileSystemPath(LPCSTR path) {
  WCHAR* wide = WideText(path);
  if (!wide || lstrlenW(wide) < EXTENDED_PATH_FROM) return wide;
  WCHAR* extended = ExtendedForm(wide, 0);
  LocalFree(wide);
  return extended;
}

WCHAR* ExtendedFileSystemPath(LPCSTR path, DWORD room) {
  WCHAR* wide = WideText(path);
  if (!wide) return nullptr;
  WCHAR* extended = ExtendedForm(wide, room);
  LocalFree(wide);
  return extended;
}

HFILE LongPathOpen(LPCSTR path, int mode) {
  WCHAR* wide = FileSystemPath(path);
  if (!wide) return HFILE_ERROR;
  DWORD access = (mode & 3) == OF_WRITE       ? GENERIC_WRITE
                 : (mode & 3) == OF_READWRITE ? GENERIC_READ | GENERIC_WRITE
                                              : GENERIC_READ;
  DWORD share = (mode & 0x70) == OF_SHARE_DENY_WRITE  ? FILE_SHARE_READ
                : (mode & 0x70) == OF_SHARE_DENY_READ ? FILE_SHARE_WRITE
                : (mode & 0x70) == OF_SHARE_EXCLUSIVE ? 0
                                                      : FILE_SHARE_READ | FILE_SHARE_WRITE;
  HANDLE file = CreateFileW(wide, access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  LocalFree(wide);
  return file == INVALID_HANDLE_VALUE ? HFILE_ERROR : (HFILE)(INT_PTR)file;
}

HFILE LongPathCreate(LPCSTR path, int attributes) {
  WCHAR* wide = FileSystemPath(path);
  if (!wide) return HFILE_ERROR;
  DWORD kept = (DWORD)attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  HANDLE file = CreateFileW(wide, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            CREATE_ALWAYS, kept ? kept : FILE_ATTRIBUTE_NORMAL, nullptr);
  LocalFree(wide);
  return file == INVALID_HANDLE_VALUE ? HFILE_ERROR : (HFILE)(INT_PTR)file;
}

BOOL LongPathCreateDirectory(LPCSTR path, LPSECURITY_ATTRIBUTES security) {
  WCHAR* wide = FileSystemPath(path);
  if (!wide) return FALSE;
  BOOL made = CreateDirectoryW(wide, security);
  DWORD error = GetLastError();
  LocalFree(wide);
  SetLastError(error);
  return made;
}

DWORD LongPathAttributes(LPCSTR path) {
  WCHAR* wide = FileSystemPath(path);
  if (!wide) return INVALID_FILE_ATTRIBUTES;
  DWORD attributes = GetFileAttributesW(wide);
  LocalFree(wide);
  return attributes;
}

// Only the fields the stub reads: the attributes, and the name where it fits
// the A form's 260 bytes, else the short name (a name of more than 259
// bytes in the code page, such as 90 Japanese characters in UTF-8, still
// has one where the volume keeps them). False when neither fits.
static bool TakeFound(const WIN32_FIND_DATAW* data, WIN32_FIND_DATAA* found) {
  found->dwFileAttributes = data->dwFileAttributes;
  return WideCharToMultiByte(CP_ACP, 0, data->cFileName, -1, found->cFileName, MAX_PATH, nullptr, nullptr) ||
         (data->cAlternateFileName[0] &&
          WideCharToMultiByte(CP_ACP, 0, data->cAlternateFileName, -1, found->cFileName, MAX_PATH, nullptr, nullptr));
}

BOOL LongPathFindNext(HANDLE search, WIN32_FIND_DATAA* found) {
  WIN32_FIND_DATAW data;
  do {
    if (!FindNextFileW(search, &data)) return FALSE;
  } while (!TakeFound(&data, found));
  return TRUE;
}

HANDLE LongPathFindFirst(LPCSTR path, WIN32_FIND_DATAA* found) {
  WCHAR* wide = FileSystemPath(path);
  if (!wide) return INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW(wide, &data);
  LocalFree(wide);
  if (search != INVALID_HANDLE_VALUE && !TakeFound(&data, found) && !LongPathFindNext(search, found)) {
    FindClose(search);
    return INVALID_HANDLE_VALUE;
  }
  return search;
}

DWORD ShortPathName(const char* path, char* buffer, DWORD size) {
  WCHAR* wide = FileSystemPath(path);
  DWORD units = wide ? GetShortPathNameW(wide, nullptr, 0) : 0;
  WCHAR* shortForm = units ? (WCHAR*)LocalAlloc(LMEM_FIXED, units * sizeof(WCHAR)) : nullptr;
  DWORD length = 0;
  if (shortForm && GetShortPathNameW(wide, shortForm, units) < units) {
    // The plain form: "\\?\UNC\srv\..." is "\\srv\...", "\\?\C:\..." is "C:\...".
    WCHAR* from = shortForm;
    if (from[0] == '\\' && from[1] == '\\' && from[2] == '?' && from[3] == '\\') {
      from += 4;
      if ((from[0] == 'U' || from[0] == 'u') && from[1] == 'N' && from[2] == 'C' && from[3] == '\\') {
        from += 2;
        from[0] = '\\';
      }
    }
    int bytes = WideCharToMultiByte(CP_ACP, 0, from, -1, buffer, (int)size, nullptr, nullptr);
    length = bytes > 0 ? (DWORD)bytes - 1 : size;
  }
  if (shortForm) LocalFree(shortForm);
  if (wide) LocalFree(wide);
  return length;
}

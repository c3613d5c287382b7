// Native file, folder and drive services with Windows path semantics.
//
// A Windows path is turned into a host path in three steps: find its drive
// (explicit "X:", the current drive for a rooted path, the current folder for
// a relative one), resolve its components lexically ("." dropped, ".." never
// above the root), and join them below the host folder that the drive maps to.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "platform/posix/posix_internal.h"

namespace {

// A drive whose type is DRIVE_NO_ROOT_DIR or lower is treated by PosixHostPath as not mapped.
struct Drive {
  std::string host;  // host folder, without a trailing '/' ("" for "/")
  UINT type;
  std::string label;
};

// Keyed by upper-case letter; callers normalise with Upper before each lookup.
std::map<char, Drive>& Drives() {
  static std::map<char, Drive> drives;
  return drives;
}

// Empty until PosixResetFiles or SetCurrentDirectoryA sets it; while it is empty, relative and
// rooted paths without a drive fail to resolve.
std::string& CurrentFolder() {  // Windows form, e.g. "Z:\tmp"
  static std::string folder;
  return folder;
}

std::string& ModuleName() {
  static std::string name;
  return name;
}

std::string& WindowsFolder() {
  static std::string name = "C:\\WINDOWS";
  return name;
}

// Only ASCII letters are folded.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }
bool IsSep(char c) { return c == '\\' || c == '/'; }

// Splits a Windows path into drive letter and resolved components.
// Returns false for UNC paths and for paths without a usable drive.
bool Resolve(const char* path, char* drive, std::vector<std::string>* parts) {
  std::string p = path ? path : "";
  if (p.size() >= 2 && IsSep(p[0]) && IsSep(p[1])) return false;  // UNC
  std::string rest;
  if (p.size() >= 2 && p[1] == ':') {
    *drive = Upper(p[0]);
    rest = p.substr(2);
    if (rest.empty() || !IsSep(rest[0])) {
      // drive-relative: the current folder when it is on that drive
      const std::string& cur = CurrentFolder();
      if (cur.size() >= 2 && Upper(cur[0]) == *drive)
        rest = cur.substr(2) + "\\" + rest;
      else
        rest = "\\" + rest;
    }
  } else {
    const std::string& cur = CurrentFolder();
    if (cur.size() < 2) return false;
    *drive = Upper(cur[0]);
    rest = (!p.empty() && IsSep(p[0])) ? p : cur.substr(2) + "\\" + p;
  }
  parts->clear();
  size_t i = 0;
  // Uses <= so the component after the last separator is processed. Empty components from doubled
  // or trailing separators are skipped.
  while (i <= rest.size()) {
    size_t j = i;
    while (j < rest.size() && !IsSep(rest[j])) j++;
    std::string comp = rest.substr(i, j - i);
    if (comp == "..") {
      // ".." at the root is dropped, so "Z:\..\etc" resolves to {etc}.
      if (!parts->empty()) parts->pop_back();
    } else if (!comp.empty() && comp != ".") {
      parts->push_back(comp);
    }
    i = j + 1;
  }
  return true;
}

HFILE ToHandle(int fd) {
  // dup returns the lowest free descriptor, which is above 0 because 0 is still open. Closing 0
  // afterwards leaves only the new descriptor.
  if (fd == 0) {  // 0 means "closed" to the system: never hand it out
    int other = dup(fd);
    close(fd);
    fd = other;
  }
  return fd;
}

}  // namespace

// ---- Control --------------------------------------------------------------

void PosixMapDrive(char letter, const std::string& hostFolder, UINT driveType) {
  std::string host = hostFolder;
  while (!host.empty() && host.back() == '/') host.pop_back();
  // Trailing slashes are stripped, so "/" is stored as "". Remapping a letter keeps any label it
  // already had.
  Drives()[Upper(letter)] = Drive{host, driveType, Drives()[Upper(letter)].label};
}

void PosixUnmapDrive(char letter) { Drives().erase(Upper(letter)); }

void PosixSetVolumeLabel(char letter, const std::string& label) { Drives()[Upper(letter)].label = label; }

std::string PosixHostPath(const char* windowsPath) {
  char drive;
  std::vector<std::string> parts;
  if (!Resolve(windowsPath, &drive, &parts)) return "";
  auto it = Drives().find(drive);
  if (it == Drives().end() || it->second.type <= DRIVE_NO_ROOT_DIR) return "";
  std::string host = it->second.host;
  for (const std::string& part : parts) host += "/" + part;
  // A drive mapped to the host root with no parts gives "/". For example, Z on "" and "Z:\tmp\a"
  // give "/tmp/a".
  return host.empty() ? "/" : host;
}

// A relative host path is made absolute with the process's working folder first. The result is
// always on drive Z with '/' turned into '\'; "/" becomes "Z:\", matching the mapping
// PosixResetFiles makes.
std::string PosixWindowsPath(const std::string& hostPath) {
  std::string out = "Z:";
  std::string abs = hostPath;
  if (abs.empty() || abs[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) abs = std::string(cwd) + "/" + abs;
  }
  for (char c : abs) out += (c == '/') ? '\\' : c;
  if (out == "Z:") out += "\\";
  return out;
}

void PosixSetModuleFileName(const std::string& windowsPath) { ModuleName() = windowsPath; }
void PosixSetWindowsDirectory(const std::string& windowsPath) { WindowsFolder() = windowsPath; }

// After a reset only Z is mapped, to the host root, and the current folder follows the process's
// working folder.
void PosixResetFiles() {
  Drives().clear();
  PosixMapDrive('Z', "/");
  char cwd[4096];
  CurrentFolder() = getcwd(cwd, sizeof cwd) ? PosixWindowsPath(cwd) : "Z:\\";
  ModuleName().clear();
  WindowsFolder() = "C:\\WINDOWS";
}

// ---- Handle file calls ------------------------------------------------------

HFILE _lopen(LPCSTR path, int mode) {
  if (PosixFault(PosixCall::Open, nullptr)) return HFILE_ERROR;
  std::string host = PosixHostPath(path);
  if (host.empty()) return HFILE_ERROR;
  // The low two bits of mode choose the access; any other value opens read-only.
  int flags = (mode & 3) == OF_WRITE ? O_WRONLY : (mode & 3) == OF_READWRITE ? O_RDWR : O_RDONLY;
  struct stat st;
  // A folder is refused here, since open would otherwise succeed on it for reading.
  if (stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return HFILE_ERROR;
  int fd = open(host.c_str(), flags | O_CLOEXEC);
  return fd < 0 ? HFILE_ERROR : ToHandle(fd);
}

HFILE _lcreat(LPCSTR path, int /*attributes*/) {
  if (PosixFault(PosixCall::Create, nullptr)) return HFILE_ERROR;
  std::string host = PosixHostPath(path);
  if (host.empty()) return HFILE_ERROR;
  int fd = open(host.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  return fd < 0 ? HFILE_ERROR : ToHandle(fd);
}

UINT _lread(HFILE file, LPVOID buffer, UINT count) {
  // The offset is noted before the fault check, so even a read that an injected fault fails
  // appears in the trace.
  if (PosixTracingReads()) PosixNoteReadOffset((long)lseek(file, 0, SEEK_CUR));
  long limit = -1;
  // A negative injected result fails the read; a non-negative one caps the count to force a short
  // read. The loop then reads until the count or end of file, retrying on EINTR.
  if (PosixFault(PosixCall::Read, &limit, count) && limit < 0) return (UINT)HFILE_ERROR;
  if (limit >= 0 && (UINT)limit < count) count = (UINT)limit;
  UINT done = 0;
  while (done < count) {
    ssize_t got = read(file, (char*)buffer + done, count - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return (UINT)HFILE_ERROR;
    }
    if (got == 0) break;
    done += (UINT)got;
  }
  return done;
}

UINT _lwrite(HFILE file, LPCSTR buffer, UINT count) {
  long limit = -1;
  // Injected results work as for _lread, then the disk budget may shorten the write further. A
  // failure after some bytes returns those bytes; HFILE_ERROR is returned only when nothing was
  // written.
  if (PosixFault(PosixCall::Write, &limit, count) && limit < 0) return (UINT)HFILE_ERROR;
  if (limit >= 0 && (UINT)limit < count) count = (UINT)limit;
  count = PosixTakeDiskSpace(count);
  UINT done = 0;
  while (done < count) {
    ssize_t put = write(file, buffer + done, count - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return done ? done : (UINT)HFILE_ERROR;
    }
    done += (UINT)put;
  }
  return done;
}

LONG _llseek(HFILE file, LONG offset, int origin) {
  if (PosixFault(PosixCall::Seek, nullptr)) return HFILE_ERROR;
  int whence = origin == FILE_CURRENT ? SEEK_CUR : origin == FILE_END ? SEEK_END : SEEK_SET;
  off_t pos = lseek(file, offset, whence);
  // A position that does not fit in a LONG returns HFILE_ERROR, though lseek has already moved the
  // file.
  if (pos < 0 || pos > 0x7FFFFFFF) return HFILE_ERROR;
  return (LONG)pos;
}

// The error of the last SetFilePointer or CreateDirectoryA, or of the last
// program start (SetLastError).
static DWORD lastError = NO_ERROR;

// lastError is cleared first and set on each failure. With distanceHigh, the two halves form one
// signed 64-bit distance and the high half of the result is written back. For example, high 1 and
// low 0 seek to 4 GiB. Without it, the result must fit in 31 bits.
DWORD SetFilePointer(HANDLE file, LONG distanceLow, LONG* distanceHigh, DWORD method) {
  enum { ERROR_NEGATIVE_SEEK = 131, ERROR_INVALID_HANDLE = 6 };
  lastError = NO_ERROR;
  if (PosixFault(PosixCall::Seek, nullptr)) {
    lastError = ERROR_INVALID_HANDLE;
    return INVALID_SET_FILE_POINTER;
  }
  int64_t distance = distanceHigh ? (int64_t)(((uint64_t)(uint32_t)*distanceHigh << 32) | (uint32_t)distanceLow)
                                  : (int64_t)distanceLow;
  int whence = method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : SEEK_SET;
  off_t pos = lseek((int)(intptr_t)file, (off_t)distance, whence);
  if (pos < 0 || (!distanceHigh && pos > 0x7FFFFFFF)) {
    lastError = ERROR_NEGATIVE_SEEK;
    return INVALID_SET_FILE_POINTER;
  }
  if (distanceHigh) *distanceHigh = (LONG)((uint64_t)pos >> 32);
  return (DWORD)pos;
}

DWORD GetLastError() { return lastError; }

void SetLastError(DWORD error) { lastError = error; }

HFILE _lclose(HFILE file) { return close(file) == 0 ? 0 : HFILE_ERROR; }

// ---- Folders and drives -------------------------------------------------------

BOOL CreateDirectoryA(LPCSTR path, void*) {
  enum { ERROR_PATH_NOT_FOUND = 3, ERROR_ACCESS_DENIED = 5 };
  // Access denied is the default, covering an injected fault, a path that maps to no host path,
  // and any errno not named below.
  lastError = ERROR_ACCESS_DENIED;
  if (PosixFault(PosixCall::CreateDir, nullptr)) return FALSE;
  std::string host = PosixHostPath(path);
  if (host.empty()) return FALSE;
  if (mkdir(host.c_str(), 0755) == 0) {
    lastError = NO_ERROR;
    return TRUE;
  }
  // Any name that exists, a dangling link included (mkdir follows none).
  if (errno == EEXIST) lastError = ERROR_ALREADY_EXISTS;
  if (errno == ENOENT || errno == ENOTDIR) lastError = ERROR_PATH_NOT_FOUND;
  return FALSE;
}

namespace {
// A search: its folder and the names that match, the next one first.
struct Search {
  std::string folder;
  // Collected once when the search opens; next indexes the name FindNextFileA returns.
  std::vector<std::string> names;
  size_t next;
};
}  // namespace

// Fills found with the next name of the search that still exists; false
// when there is none.
static bool NextFound(Search* search, WIN32_FIND_DATAA* found) {
  while (search->next < search->names.size()) {
    const std::string& name = search->names[search->next++];
    struct stat st;
    // A name removed since the search opened is skipped. The lstat fallback keeps a dangling link,
    // which stat cannot follow.
    if (stat((search->folder + "/" + name).c_str(), &st) != 0 && lstat((search->folder + "/" + name).c_str(), &st) != 0)
      continue;
    memset(found, 0, sizeof *found);
    found->dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    // Only the low 32 bits of the size are kept. The memset beforehand guarantees the NUL after a
    // name cut at MAX_PATH - 1.
    found->nFileSizeLow = (DWORD)st.st_size;
    strncpy(found->cFileName, name.c_str(), MAX_PATH - 1);
    return true;
  }
  return false;
}

HANDLE FindFirstFileA(LPCSTR path, WIN32_FIND_DATAA* found) {
  // Like the real call, the last component is a pattern: '*' and '?' match
  // (without regard to case) any names in its folder.
  std::string host = PosixHostPath(path);
  // The bare root has no last component to match, so it cannot be searched.
  if (host.empty() || host == "/") return INVALID_HANDLE_VALUE;
  size_t slash = host.rfind('/');
  // A slash at position 0 means the match lies directly under "/".
  Search* search = new Search{slash == 0 ? "/" : host.substr(0, slash), {}, 0};
  std::string pattern = host.substr(slash + 1);
  // Without wildcards the name is listed only if stat finds it, which follows links.
  if (pattern.find_first_of("*?") == std::string::npos) {
    struct stat st;
    if (stat(host.c_str(), &st) == 0) search->names.push_back(pattern);
  } else if (DIR* dir = opendir(search->folder.c_str())) {
    while (dirent* e = readdir(dir))
      if (fnmatch(pattern.c_str(), e->d_name, FNM_CASEFOLD) == 0) search->names.push_back(e->d_name);
    closedir(dir);
  }
  // Nothing matched: the search is freed here, and the caller gets no handle to close.
  if (!NextFound(search, found)) {
    delete search;
    return INVALID_HANDLE_VALUE;
  }
  return search;
}

BOOL FindNextFileA(HANDLE search, WIN32_FIND_DATAA* found) { return NextFound(static_cast<Search*>(search), found); }

BOOL FindClose(HANDLE search) {
  delete static_cast<Search*>(search);
  return TRUE;
}

DWORD GetFileAttributesA(LPCSTR path) {
  if (PosixFault(PosixCall::Attributes, nullptr)) return INVALID_FILE_ATTRIBUTES;
  std::string host = PosixHostPath(path);
  struct stat st;
  if (host.empty() || stat(host.c_str(), &st) != 0) return INVALID_FILE_ATTRIBUTES;
  return S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

// The drive's type, as both GetDriveTypeA and GetVolumeInformationA see it.
static UINT DriveType(LPCSTR root) {
  // Only the first two characters are checked, so "C:" and "C:\" name the same drive.
  if (!root || !root[0]) return DRIVE_NO_ROOT_DIR;
  auto it = Drives().find(Upper(root[0]));
  if (root[1] != ':' || it == Drives().end()) return DRIVE_NO_ROOT_DIR;
  return it->second.type;
}

UINT GetDriveTypeA(LPCSTR root) {
  if (PosixFault(PosixCall::DriveType, nullptr)) return DRIVE_NO_ROOT_DIR;
  return DriveType(root);
}

BOOL GetVolumeInformationA(LPCSTR root, LPSTR volumeName, DWORD volumeNameSize, DWORD* serial, DWORD* maxComponent,
                           DWORD* flags, LPSTR fsName, DWORD fsNameSize) {
  if (DriveType(root) <= DRIVE_NO_ROOT_DIR) return FALSE;
  // operator[] cannot add an entry here, since DriveType has just found the letter.
  const Drive& d = Drives()[Upper(root[0])];
  struct stat st;
  if (stat(d.host.empty() ? "/" : d.host.c_str(), &st) != 0) return FALSE;  // no disk
  if (volumeName && volumeNameSize) {
    strncpy(volumeName, d.label.c_str(), volumeNameSize - 1);
    volumeName[volumeNameSize - 1] = 0;
  }
  // The serial, component limit, flags and "FAT" name are fixed values, the same for every drive.
  if (serial) *serial = 0x50AB;
  if (maxComponent) *maxComponent = 255;
  if (flags) *flags = 0;
  if (fsName && fsNameSize) {
    strncpy(fsName, "FAT", fsNameSize - 1);
    fsName[fsNameSize - 1] = 0;
  }
  return TRUE;
}

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
  const std::string& cur = CurrentFolder();
  // Too small: nothing is written and the size needed, counting the NUL, is returned.
  if (cur.size() + 1 > size) return (DWORD)cur.size() + 1;
  memcpy(buffer, cur.c_str(), cur.size() + 1);
  return (DWORD)cur.size();
}

BOOL SetCurrentDirectoryA(LPCSTR path) {
  char drive;
  std::vector<std::string> parts;
  std::string host = PosixHostPath(path);
  struct stat st;
  // Resolve is called again for its normalised parts. The folder is stored as "D:\a\b", and as
  // "D:\" for a drive's root.
  if (host.empty() || !Resolve(path, &drive, &parts) || stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return FALSE;
  std::string folder(1, drive);
  folder += ":";
  for (const std::string& part : parts) folder += "\\" + part;
  if (parts.empty()) folder += "\\";
  CurrentFolder() = folder;
  return TRUE;
}

DWORD GetModuleFileNameA(HMODULE, LPSTR buffer, DWORD size) {
  const std::string& name = ModuleName();
  if (size == 0) return 0;
  // A name too long for the buffer is cut to size - 1 characters and still terminated. The return
  // is the count copied.
  size_t n = name.size() < size - 1 ? name.size() : size - 1;
  memcpy(buffer, name.c_str(), n);
  buffer[n] = 0;
  return (DWORD)n;
}

UINT GetWindowsDirectoryA(LPSTR buffer, UINT size) {
  const std::string& name = WindowsFolder();
  if (name.size() + 1 > size) return (UINT)name.size() + 1;
  memcpy(buffer, name.c_str(), name.size() + 1);
  return (UINT)name.size();
}

// ---- File times ------------------------------------------------------------------

BOOL SetFileTime(HANDLE file, const FILETIME*, const FILETIME* accessed, const FILETIME* written) {
  if (PosixFault(PosixCall::FileTime, nullptr)) return FALSE;
  // FILETIME counts 100 ns steps since 1601-01-01 UTC.
  auto toSpec = [](const FILETIME* ft, timespec* ts) {
    // A null time becomes UTIME_OMIT, so futimens leaves that time unchanged.
    if (!ft) {
      ts->tv_sec = 0;
      ts->tv_nsec = UTIME_OMIT;
      return;
    }
    uint64_t t = ((uint64_t)ft->dwHighDateTime << 32) | ft->dwLowDateTime;
    // 116444736000000000 is the number of 100 ns steps from 1601 to 1970. A FILETIME of exactly
    // that value becomes 0 seconds, 0 nanoseconds.
    int64_t unix100 = (int64_t)t - 116444736000000000LL;
    ts->tv_sec = (time_t)(unix100 / 10000000);
    ts->tv_nsec = (long)(unix100 % 10000000) * 100;
  };
  timespec times[2];
  toSpec(accessed, &times[0]);
  toSpec(written, &times[1]);
  // The creation time is ignored, and the handle is used as a host file descriptor.
  return futimens((int)(intptr_t)file, times) == 0;
}

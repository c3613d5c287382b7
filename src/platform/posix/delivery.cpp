// The private folder and the program run after extraction, natively: the
// temporary folder is the host's (seen through its drive), the random names
// come from the host's generator or a test's source, the program is not
// started: its start is recorded, and a test chooses how it goes.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/posix/posix_control.h"
#include "platform/posix/posix_internal.h"

DWORD TemporaryFolder(char* buffer, DWORD size) {
  const char* temp = getenv("TMPDIR");
  std::string windows = PosixWindowsPath(temp && *temp ? temp : "/tmp");
  if (windows.empty()) return 0;
  if (windows.back() != '\\') windows += '\\';
  if (windows.size() + 1 > size) return (DWORD)windows.size() + 1;  // too small: the size needed
  memcpy(buffer, windows.c_str(), windows.size() + 1);
  return (DWORD)windows.size();
}

BOOL CreatePrivateDirectory(const char* path) {
  if (!CreateDirectoryA(path, nullptr)) return FALSE;
  chmod(PosixHostPath(path).c_str(), 0700);
  return TRUE;
}

// The source a test set, or none: the host's generator.
static std::function<bool(BYTE*, ULONG)> randomSource;

void PosixSetRandomSource(std::function<bool(BYTE* buffer, ULONG length)> source) { randomSource = source; }

BOOL SystemFunction036(void* buffer, ULONG length) {
  if (randomSource) return randomSource((BYTE*)buffer, length);
  return getrandom(buffer, length, 0) == (ssize_t)length;
}

// An entry opened as itself: the host's name, never followed, and what
// lstat said of it when it was opened.
namespace {
struct Entry {
  std::string host;
  struct stat st;
  bool deleted;
};
}  // namespace

HANDLE OpenEntryAsItself(const char* path) {
  std::string host = PosixHostPath(path);
  Entry* entry = new Entry{host, {}, false};
  if (host.empty() || lstat(host.c_str(), &entry->st) != 0) {
    delete entry;
    return INVALID_HANDLE_VALUE;
  }
  return entry;
}

// A symbolic link is a reparse point, and a folder too when it points at
// one (as a junction or a folder link is on Windows); it has no read-only
// attribute of its own.
DWORD EntryAttributes(HANDLE handle) {
  const Entry* entry = static_cast<Entry*>(handle);
  if (S_ISLNK(entry->st.st_mode)) {
    struct stat target;
    bool folder = stat(entry->host.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
    return FILE_ATTRIBUTE_REPARSE_POINT | (folder ? FILE_ATTRIBUTE_DIRECTORY : 0);
  }
  DWORD attributes = S_ISDIR(entry->st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  if (!(entry->st.st_mode & S_IWUSR)) attributes |= FILE_ATTRIBUTE_READONLY;
  return attributes;
}

// Read-only is the owner's write permission; a link has none to change.
BOOL SetEntryAttributes(HANDLE handle, DWORD attributes) {
  Entry* entry = static_cast<Entry*>(handle);
  if (S_ISLNK(entry->st.st_mode)) return TRUE;
  mode_t mode = entry->st.st_mode & 07777;
  mode = attributes & FILE_ATTRIBUTE_READONLY ? mode & ~0222 : mode | S_IWUSR;
  if (chmod(entry->host.c_str(), mode) != 0) return FALSE;
  entry->st.st_mode = (entry->st.st_mode & ~07777) | mode;
  return TRUE;
}

// As on Windows, a read-only entry is not deleted (a link is never
// read-only); the entry goes when its handle is closed.
BOOL DeleteEntry(HANDLE handle) {
  Entry* entry = static_cast<Entry*>(handle);
  if (!S_ISLNK(entry->st.st_mode) && !(entry->st.st_mode & S_IWUSR)) return FALSE;
  entry->deleted = true;
  return TRUE;
}

BOOL CloseHandle(HANDLE handle) {
  Entry* entry = static_cast<Entry*>(handle);
  if (entry->deleted) S_ISDIR(entry->st.st_mode) ? rmdir(entry->host.c_str()) : unlink(entry->host.c_str());
  delete entry;
  return TRUE;
}

// How the next program starts: the error each way fails with (0: it
// starts) and the exit code it ends with; and every start, in order.
static DWORD directRefusal, elevatedRefusal, programExitCode;
static std::vector<std::string> programStarts;
// The handle of a started program: not a real one, and never null.
static char startedProgram;

void PosixSetProgramStart(DWORD directError, DWORD elevatedError, DWORD exitCode) {
  directRefusal = directError;
  elevatedRefusal = elevatedError;
  programExitCode = exitCode;
}

const std::vector<std::string>& PosixProgramStarts() { return programStarts; }

void PosixResetPrograms() {
  PosixSetProgramStart(0, 0, 0);
  programStarts.clear();
}

// Records a start and gives its outcome.
static BOOL Start(std::string record, DWORD refusal, HANDLE* process) {
  fprintf(stderr, "%s\n", record.c_str());
  programStarts.push_back(record);
  SetLastError(refusal);
  if (refusal) return FALSE;
  *process = &startedProgram;
  return TRUE;
}

BOOL StartProgram(const char* application, char* commandLine, const char* folder, HANDLE* process) {
  return Start(std::string("run | ") + application + " | " + commandLine + " | " + folder, directRefusal, process);
}

BOOL StartProgramElevated(const char* application, const char* parameters, const char* folder, BOOL silent,
                          HANDLE* process) {
  return Start(std::string("elevated | ") + application + " | " + parameters + " | " + folder + " | " +
                   (silent ? "silent" : "shown"),
               elevatedRefusal, process);
}

BOOL WaitForProgram(HANDLE process, DWORD* exitCode) {
  if (process != &startedProgram) return FALSE;
  *exitCode = programExitCode;
  return TRUE;
}

UINT SystemFolder(char* buffer, UINT size) {
  static const char kFolder[] = "C:\\Windows\\system32";
  if (size < sizeof kFolder) return (UINT)sizeof kFolder;
  memcpy(buffer, kFolder, sizeof kFolder);
  return (UINT)(sizeof kFolder - 1);
}

DWORD ShortPathName(const char*, char*, DWORD) { return 0; }

// The private folder and the program run after extraction, natively: the
// temporary folder is the host's (seen through its drive), the random names
// come from the host's generator or a test's source, the program is not
// started: its start is recorded, and a test chooses how it goes.
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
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

// The source a test set, or none: the host's generator.
static std::function<bool(BYTE*, ULONG)> randomSource;

void PosixSetRandomSource(std::function<bool(BYTE* buffer, ULONG length)> source) { randomSource = source; }

BOOL SystemFunction036(void* buffer, ULONG length) {
  if (randomSource) return randomSource((BYTE*)buffer, length);
  return getrandom(buffer, length, 0) == (ssize_t)length;
}

// Removes one name; a failure does not stop the walk.
static int RemoveOne(const char* path, const struct stat*, int, struct FTW*) {
  remove(path);
  return 0;
}

void RemovePrivateFolder(const char* folder) {
  std::string host = PosixHostPath(folder);
  // Depth first, never through a symbolic link: a link is removed itself.
  if (!host.empty()) nftw(host.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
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

// The private folder and the program run after extraction, natively: the
// folder is a new one under the host's temporary folder (seen through its
// drive), the program is not started.
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "platform/posix/posix_control.h"
#include "platform/posix/posix_internal.h"

BOOL MakePrivateFolder(char* folder, DWORD size) {
  const char* temp = getenv("TMPDIR");
  std::string pattern = std::string(temp && *temp ? temp : "/tmp") + "/sfxXXXXXX";
  if (!mkdtemp(&pattern[0])) return FALSE;  // a new folder, with a random name
  std::string windows = PosixWindowsPath(pattern);
  if (windows.empty() || windows.size() + 1 > size) {
    rmdir(pattern.c_str());
    return FALSE;
  }
  memcpy(folder, windows.c_str(), windows.size() + 1);
  return TRUE;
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

BOOL StartAndWait(const char* application, char* commandLine, const char* folder, DWORD* exitCode) {
  fprintf(stderr, "run | %s | %s | %s\n", application, commandLine, folder);
  *exitCode = 0;
  return TRUE;
}

UINT SystemFolder(char* buffer, UINT size) {
  static const char kFolder[] = "C:\\Windows\\system32";
  if (size < sizeof kFolder) return (UINT)sizeof kFolder;
  memcpy(buffer, kFolder, sizeof kFolder);
  return (UINT)(sizeof kFolder - 1);
}

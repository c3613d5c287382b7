#include "command/signing.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "io/build_error.h"

extern char** environ;

// What osslsigncode said, for the error message (its first few KiB).
static std::string ReadLog(const std::string& path) {
  std::string text;
  if (FILE* f = fopen(path.c_str(), "rb")) {
    char buffer[4096];
    size_t n = fread(buffer, 1, sizeof buffer, f);
    text.assign(buffer, n);
    fclose(f);
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

void SignFile(const std::string& path, const SigningOptions& options) {
  const std::string signedPath = path + ".signed";
  const std::string log = path + ".signing-log";
  // The arguments go to the program as they are: no shell sees them.
  std::vector<std::string> args = {"osslsigncode", "sign", "-certs", options.certificate, "-key", options.key,
                                   "-in",          path,   "-out",   signedPath};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid;
  int spawned = posix_spawnp(&pid, "osslsigncode", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    unlink(log.c_str());
    throw BuildError("cannot sign: osslsigncode was not found (" + std::string(strerror(spawned)) +
                     "); install it (Debian: apt-get install osslsigncode) or build without --sign");
  }
  int status = 0;
  pid_t waited;
  while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  if (waited < 0) status = -1;  // lost track of it: counts as failed
  std::string said = ReadLog(log);
  unlink(log.c_str());
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    unlink(signedPath.c_str());
    throw BuildError("osslsigncode could not sign " + path + ":\n" + said);
  }
  if (rename(signedPath.c_str(), path.c_str()) != 0) {
    unlink(signedPath.c_str());
    throw BuildError("cannot put the signed file in place: " + std::string(strerror(errno)));
  }
}

/*
 * Shared helpers for the native unit tests. NoteNotRun prints a line and records a test property
 * for a skipped part. ResetSfxConfig zeroes the configuration block, keeping its first eight
 * bytes. TempDir hands out emptied folders under a single root per process, named after the
 * running test, and the root is deleted when the process ends normally. WriteFile and ReadFile
 * copy host files as raw bytes.
 */
#include "test_support.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "format/sfx_config.h"

// Prints "?" for the suite and test names when no test is running.
void NoteNotRun(const char* part, const char* why) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  printf("[ NOT RUN  ] %s.%s: %s was not run: %s\n", test ? test->test_suite_name() : "?", test ? test->name() : "?",
         part, why);
  ::testing::Test::RecordProperty("not_run", std::string(part) + ": " + why);
}

void ResetSfxConfig() {
  // Writes through a volatile pointer, so the compiler keeps every store; bytes 0 to 7, which hold
  // the marker, are left alone.
  volatile uint8_t* block = (volatile uint8_t*)&sfxConfig;
  for (int i = 8; i < SFX_CONFIG_SIZE; i++) block[i] = 0;
}

namespace {

// One folder per test process, so that runs side by side (ctest -j, two
// checkouts on one machine) never share a folder; it goes when the process
// ends normally.
struct ProcessTempRoot {
  // The process id in the name keeps concurrent test processes apart.
  std::filesystem::path path = std::filesystem::temp_directory_path() / ("sorvex-unit-" + std::to_string(getpid()));
  ~ProcessTempRoot() {
    // The error_code overload means a failed removal at exit is ignored rather than thrown.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

const std::filesystem::path& ProcessTempDir() {
  // Created on first use; its destructor runs at normal exit and removes the whole tree.
  static ProcessTempRoot root;
  return root.path;
}

}  // namespace

std::string SfxTest::TempDir(const std::string& name) {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // The result is "<root>/<Suite>.<Test>/<name>", for example
  // ".../SfxMainTest.CompleteFileRunsTheDialogAndCleansUp/exe".
  std::filesystem::path dir = ProcessTempDir() / (std::string(info->test_suite_name()) + "." + info->name()) / name;
  // Removing the folder before creating it means a second call with the same name, such as once
  // per loop case, gives an empty folder again.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

void SfxTest::WriteFile(const std::string& hostPath, const std::string& bytes) {
  // Binary mode writes the bytes untranslated; a failure to open is not reported.
  std::ofstream out(hostPath, std::ios::binary);
  out << bytes;
}

std::string SfxTest::ReadFile(const std::string& hostPath) {
  // A file that cannot be opened yields an empty string.
  std::ifstream in(hostPath, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

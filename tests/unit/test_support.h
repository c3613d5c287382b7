// Shared helpers of the native unit tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/posix/posix_control.h"
#include "state/extract_state.h"

// Result of running code under a guard: whether it aborted and with which code.
struct GuardResult {
  bool aborted;
  int code;
};

// Runs fn with the start-up guard armed, as SfxMain arms it, and reports
// whether fn left through AbortExtraction.
template <class Fn>
GuardResult RunUnderStartupGuard(Fn fn) {
  state.runGuardActive = FALSE;
  if (ARM_GUARD(state.abortGuard)) return GuardResult{true, state.abortCode};
  fn();
  return GuardResult{false, 0};
}

// Says in the test output that part of the current test was not run, and
// why (a processor without the instructions that a code path needs): the
// test passes on what it did run, and the log shows what it could not.
void NoteNotRun(const char* part, const char* why);

// Resets every field of sfxConfig but its marker to zero. (The marker must
// stay: the start-up code finds the block in a file by it.)
void ResetSfxConfig();

// A fresh state record and platform layer for every test, with the three
// start-up text buffers in place.
class SfxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetExtractState();
    PosixResetPlatform();
    state.captionText = caption_;
    state.infoText = info_;
    state.messageText = message_;
  }
  void TearDown() override { PosixResetPlatform(); }

  // A fresh host folder under the test's temporary folder.
  std::string TempDir(const std::string& name);
  // Writes bytes to a host file.
  static void WriteFile(const std::string& hostPath, const std::string& bytes);
  static std::string ReadFile(const std::string& hostPath);

  char caption_[CAPTION_SIZE] = {};
  char info_[INFO_SIZE] = {};
  char message_[MESSAGE_SIZE] = {};
};

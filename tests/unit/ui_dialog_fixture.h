// Shared fixture of the dialog tests: the real main dialog, password dialog
// and meter, run over the native windows with the message table loaded and
// the meter class registered, the user played by scripted steps.
#pragma once

#include <string>
#include <vector>

#include "extract_fixture.h"
#include "services/messages.h"
#include "startup/resources.h"
#include "ui/run_view.h"
#include "ui/ui.h"

enum {
  ID_UNZIP = 1,
  ID_CLOSE = 2,
  ID_PROMPT = 101,
  ID_OVERWRITE = 102,
  ID_HELP = 104,
  ID_FOLDER = 106,
  ID_ABOUT = 112,
  ID_RUN = 113,
  ID_BROWSE = 115,
  ID_PASSWORD = 402,
  METER_TIMER = 69,
};

// What one dialog looked like when it ended.
struct EndedDialog {
  bool password;  // the password dialog (else the main dialog)
  INT_PTR result;
  std::string status;
  std::string field;
};

class DialogTest : public ExtractTest {
 protected:
  void SetUp() override {
    ExtractTest::SetUp();
    ASSERT_FALSE(RunUnderStartupGuard([] { LoadResources(); }).aborted);
    RegisterMeterClass(nullptr);
    PosixSetDialogEndHook([this](HWND dialog, INT_PTR result) {
      bool password = GetDlgItem(dialog, ID_PASSWORD) != nullptr;
      ended_.push_back(EndedDialog{password, result, PosixControlText(dialog, STATUS_ID),
                                   PosixControlText(dialog, password ? ID_PASSWORD : ID_FOLDER)});
    });
  }
  void TearDown() override {
    PosixSetBoxHook(nullptr);
    if (state.password) GlobalFree(state.password);
    GlobalFree(state.messages);
    state.messages = nullptr;
    ExtractTest::TearDown();
  }

  // Runs the main dialog modally, as start-up does, under the start-up guard.
  INT_PTR RunMainDialog() {
    INT_PTR result = -2;
    GuardResult outer = RunUnderStartupGuard([&] {
      result = DialogBoxIndirectParamA(nullptr, (LPCDLGTEMPLATEA)Msg(MSG_DIALOG_TEMPLATE), nullptr, MainDialogProc, 0);
    });
    EXPECT_FALSE(outer.aborted);
    return result;
  }

  static void Step(PosixUserStep step) { PosixAddUserStep(std::move(step)); }
  static void Click(int id) { Step(PosixClick(id)); }
  static void Type(int id, const std::string& text) { Step(PosixType(id, text)); }
  static void TypePassword(const std::string& text) {
    PosixAddUserStep(PosixType(ID_PASSWORD, text), ID_PASSWORD);
    PosixAddUserStep(PosixClick(IDOK), ID_PASSWORD);
  }

  static std::string Text(HWND window) {
    char text[1024];
    GetWindowTextA(window, text, sizeof text);
    return text;
  }
  // Where line stands in the window log (npos when it is not there).
  static size_t LogIndex(const std::string& line, size_t from = 0) {
    const std::vector<std::string>& log = PosixWindowLog();
    for (size_t i = from; i < log.size(); i++)
      if (log[i] == line) return i;
    return std::string::npos;
  }
  static size_t LogIndexStarting(const std::string& prefix, size_t from = 0) {
    const std::vector<std::string>& log = PosixWindowLog();
    for (size_t i = from; i < log.size(); i++)
      if (log[i].compare(0, prefix.size(), prefix) == 0) return i;
    return std::string::npos;
  }

  std::vector<EndedDialog> ended_;
};

// The native stand-ins for the two dialogs, for the native runner and the
// tests. There are no windows natively: the main dialog's Unzip command and
// the password dialog are played here, step for step as the real dialogs
// take them, with what a user would have typed given as options.
#pragma once

#include <string>

#include "platform/platform.h"

// The window that stands for the main dialog natively (boxes are owned by
// it, and the pump's window test compares with it).
HWND HeadlessDialogWindow();

// What the password dialog is given: the text typed before OK, or null for
// Cancel (the default). Empty text is the same as Cancel: OK with an empty
// field does nothing, and the user is left with Cancel.
void HeadlessSetPassword(const char* password);

struct HeadlessUnzipOptions {
  const char* folder = nullptr;  // the text typed into the Unzip To field, or
                                 // null to keep the folder the dialog proposes
  bool overwrite = false;        // tick the overwrite check box
};

struct HeadlessUnzipResult {
  // -1 when no run started (the folder was refused or the password dialog
  // cancelled); else what RunExtraction returned (0 = completed).
  int runResult = -1;
  std::string status;  // the status line at the end
};

// The main dialog from its initialisation to the end of one Unzip command:
// the folder it proposes (the given one, the default folder when none, the
// current folder for "."), the folder checks, the password dialog, the meter
// set-up, the counters, the run and the report ("Unzip Aborted", or the
// count, with a box unless autoMode is set).
HeadlessUnzipResult HeadlessUnzip(const HeadlessUnzipOptions& options);

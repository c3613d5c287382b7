// Entry points of the user interface that the other subsystems call.
//
// Both builds compile the same dialogs: the stub over the real Win32 calls,
// the native build over the windows of platform/posix, which the native
// runner and the tests drive.
#pragma once

#include "platform/platform.h"

// Registers the window class of the progress meter; the result is not used.
BOOL RegisterMeterClass(HINSTANCE instance);

// The main dialog procedure, run modally from the template Msg(MSG_DIALOG_TEMPLATE).
INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Asks for the password when state.entryEncrypted is set; true to go on with
// the Unzip command, false to stop it.
BOOL AskPassword(HWND owner);

// Run: starts the companion archive manager on this file (true: the main
// dialog then ends), or shows the notice that it was not found (Shift held,
// nothing registered) and returns false; a start that fails says nothing.
BOOL RunCompanion();
// Help and About: their plain boxes, owned by the main dialog.
void ShowHelp();
void ShowAbout();

// Controls of the native platform layer, for tests and for the native runner.
//
// The layer keeps Windows path semantics on a Linux host:
//   - a drive letter maps to a host folder that the caller chooses (as Wine
//     does); by default Z: is the host root "/" and the current folder is the
//     host's current folder seen through Z:;
//   - both '\' and '/' separate components; "." and ".." are resolved
//     lexically and never climb above a drive's root, as on Windows;
//   - each drive has a type and a volume label;
//   - every message box is recorded in a transcript and answered from a
//     script (or, when the script is empty, as a cautious user would);
//   - any open, create, read, write, seek, folder creation or allocation can
//     be made to fail or come back short, and a disk can be made to fill up.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

// ---- Drives and paths ------------------------------------------------------
void PosixMapDrive(char letter, const std::string& hostFolder, UINT driveType = DRIVE_FIXED);
void PosixUnmapDrive(char letter);
void PosixSetVolumeLabel(char letter, const std::string& label);
// Host path for a Windows path, or "" when it names no mapped drive (or a
// UNC path, which the layer does not serve).
std::string PosixHostPath(const char* windowsPath);
// The Windows path under which the layer sees a host path (via Z:).
std::string PosixWindowsPath(const std::string& hostPath);
void PosixSetModuleFileName(const std::string& windowsPath);
void PosixSetWindowsDirectory(const std::string& windowsPath);
// Code page for GetACP and CharNextA (lead bytes of 932, 936, 949, 950).
void PosixSetCodePage(UINT codePage);
// The manifest's UTF-8 process code page honoured (Windows 10 1903 and
// later): GetACP() then gives 65001, and the code page set above stays the
// system's legacy one that GetLocaleInfoA names.
void PosixSetUtf8Process(bool on);
// GetVersion's value (default: Windows NT 5.1).
void PosixSetVersion(DWORD version);
// GetUserDefaultUILanguage's value (default: 0x0409, English).
void PosixSetUiLanguage(WORD id);

// ---- Message boxes ---------------------------------------------------------
struct BoxRecord {
  bool hasOwner;
  std::string title;
  std::string text;
  UINT type;
  int answer;
};
// Every box shown since the last PosixResetBoxes, in order.
const std::vector<BoxRecord>& PosixTranscript();
// Queues the answer (IDOK, IDYES, ...) for the next box.
void PosixScriptAnswer(int answer);
// Clears the transcript and the queued answers.
void PosixResetBoxes();
// Called for every box (after it is recorded) when set: the runner uses it to
// print boxes; it may return an answer (>0) to override the default.
void PosixSetBoxHook(std::function<int(const BoxRecord&)> hook);
// The answer a cautious user gives when nothing is scripted: OK where OK is
// the only button, No to yes/no questions, Cancel or Abort otherwise.
int PosixCautiousAnswer(UINT type);

// ---- The system's random generator ----------------------------------------
// SystemFunction036 (RtlGenRandom) draws from the host's generator; with a
// source set, the source fills every request instead (false fails the call).
// An empty function goes back to the host's generator.
void PosixSetRandomSource(std::function<bool(BYTE* buffer, ULONG length)> source);

// ---- The program run after extraction -------------------------------------
// Nothing is started natively. A start directly (StartProgram) fails with
// directError, one through the shell (StartProgramElevated) with
// elevatedError (0: it starts; ERROR_ELEVATION_REQUIRED, ERROR_CANCELLED,
// ...), and a started program ends with exitCode. All 0 after
// PosixResetPlatform.
void PosixSetProgramStart(DWORD directError, DWORD elevatedError, DWORD exitCode);
// Every start since PosixResetPlatform, as printed to stderr: "run | ..." or
// "elevated | ..." (platform.h).
const std::vector<std::string>& PosixProgramStarts();

// ---- Fault injection -------------------------------------------------------
enum class PosixCall {
  Open,
  Create,
  Read,
  Write,
  Seek,
  Alloc,
  CreateDir,
  FileTime,
  Timer,
  Attributes,
  DriveType,
  Count
};
// The nth call (1 = the next one) of that kind from now on gives result
// instead of doing its work: -1 fails it; for Read and Write a count n >= 0
// makes it transfer only n bytes and return n. For Open, Create, Seek,
// Alloc, CreateDir, FileTime (SetFileTime), Timer (SetTimer), Attributes
// (GetFileAttributesA: nothing there) and DriveType (GetDriveTypeA called by
// the program: no such drive) any result is a failure.
void PosixInjectFault(PosixCall call, int nth, long result = -1);
// Writes stop once this many more bytes have been written (a full disk);
// -1 (the default) is unlimited.
void PosixSetDiskSpace(long bytes);
// Calls of a kind since the last PosixClearFaults.
int PosixCallCount(PosixCall call);
// The bytes each Read or Write call since the last PosixClearFaults asked
// for, in order (empty for the other kinds).
const std::vector<UINT>& PosixRequestSizes(PosixCall call);
// From now until the next PosixClearFaults, notes the file offset at which
// each Read call begins (a failed or injected one included); off by default,
// since finding the offset costs a call to the host.
void PosixTraceReadOffsets();
const std::vector<long>& PosixReadOffsets();
void PosixClearFaults();
// The names LoadSystemLibrary was asked for, in order; a test clears it.
std::vector<std::string>& PosixSystemLibraryLoads();

// Called with every local or global block just before it is freed, with its
// bytes as they are then: tests look at what freed memory keeps. An empty
// function removes the hook.
void PosixSetFreeHook(std::function<void(const BYTE* block, size_t size)> hook);

// ---- Windows and the message queue -----------------------------------------
// Messages that PeekMessageA hands out, first in, first out.
void PosixPostMessage(HWND window, UINT message, WPARAM w = 0, LPARAM l = 0);
// The parent of a made-up handle (windows of the layer know their own).
void PosixSetParent(HWND child, HWND parent);
// Messages passed to DispatchMessageA, and what else the system did to its
// windows (control texts, meter positions, repaints, drawn texts), one line
// each. Controls are named by their ids, a dialog or a box as "dialog".
const std::vector<std::string>& PosixWindowLog();
// Every text handed to GDI to draw or measure since PosixResetWindows: wide
// for the W forms (the text then in UTF-8), else the A form's bytes.
struct PosixGdiText {
  bool wide;
  std::string text;
};
const std::vector<PosixGdiText>& PosixGdiTexts();
void PosixResetWindows();
// Whether the log above is kept (it is, after PosixResetUi); a program that
// never reads it turns it off, and no line is formatted.
void PosixKeepWindowLog(bool keep);
// The screen's LOGPIXELSY (96 after PosixResetUi). Every font made is logged
// ("font FACE height N").
void PosixSetScreenDpi(int dotsPerInch);

// DialogBoxIndirectParamA builds the dialog from its template (classes
// registered with RegisterClassA included), sends WM_SETFONT and
// WM_INITDIALOG, and runs its loop: the next user step whenever there is one,
// else the next posted message, else the user closes it (WM_COMMAND with
// IDCANCEL). A nested dialog takes the steps that follow. When a hook is set,
// the hook is called instead and its value returned.
void PosixSetDialogHook(std::function<INT_PTR(const void* dialogTemplate, DLGPROC proc)> hook);
// Called when a dialog has ended, before its windows go: its controls can
// still be read.
void PosixSetDialogEndHook(std::function<void(HWND dialog, INT_PTR result)> hook);
// One thing the user does in the dialog that is up (given as dialog). A step
// that waits for a control is taken only by a dialog that has it; until then
// it holds back the steps behind it.
typedef std::function<void(HWND dialog)> PosixUserStep;
void PosixAddUserStep(PosixUserStep step, int waitsFor = 0);
size_t PosixUserStepsLeft();
// Typing: the control's text becomes text, cut at an edit field's limit.
// Clicking: a check box toggles; the dialog receives WM_COMMAND with the id.
// Neither does anything (and the log says so) when the control is missing,
// hidden or disabled.
PosixUserStep PosixType(int id, const std::string& text);
PosixUserStep PosixClick(int id);
// Text of a control of a dialog that is up ("" when there is none).
std::string PosixControlText(HWND dialog, int id);
RECT PosixWindowRect(HWND window);
DWORD PosixWindowStyle(HWND window);
// The dialog's default button, as DM_SETDEFID set it (0: the template's).
int PosixDefaultId(HWND dialog);

// Timers run on a clock that moves by this many milliseconds each time the
// program finds its queue empty, and each time a message box is shown (whose
// own loop dispatches the ticks that fall due while it is up). 0, the
// default, stops the clock: no timer fires.
void PosixSetIdleStep(UINT milliseconds);
// GetTickCount reads the same clock, and each reading moves it on by this
// many milliseconds (0, the default, leaves it still): a test makes every
// block of a run take that long. PosixSetClock sets it outright.
void PosixSetWorkStep(UINT milliseconds);
void PosixSetClock(uint64_t milliseconds);
// GetTickCount reads the host's monotonic clock instead, in milliseconds,
// as a program on Windows reads the system's (until PosixResetUi): the
// native runner pumps and repaints on the cadence that the stub keeps.
// Timers stay on the clock above.
void PosixUseHostClock();
// How many times PeekMessageA and GetTickCount were called since PosixResetUi.
size_t PosixPeekCount();
size_t PosixClockReads();
bool PosixTimerRunning(HWND window, UINT_PTR id);

// GetKeyState: whether a key is held down.
void PosixSetKeyDown(int key, bool down);
// The default value of a key under HKEY_CLASSES_ROOT; null removes it.
void PosixSetRegistryValue(const std::string& subKey, const char* value);
// WinExec starts nothing natively: it records the command line and returns
// the result set here (default 33, started).
const std::vector<std::string>& PosixStartedCommands();
void PosixSetExecResult(UINT result);

// ---- Whole layer -------------------------------------------------------------
// Back to the defaults: Z: on "/", current folder from the host, no faults,
// no boxes, code page 1252.
void PosixResetPlatform();

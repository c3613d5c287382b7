// sorvex-driver: a Win32 console program that runs a program under test and
// operates its windows from a script, as a user would, printing a transcript
// of every window it sees. Test-only; it runs under Wine.
//
//   sorvex-driver SCRIPT
//
// One command per line; '#' starts a comment line. Texts take the escapes
// \n, \t and \\. Commands:
//   start <exe> [args...]        start the program (the rest of the line is
//                                its command line after the program name)
//   wait-box [timeout-ms]        wait for a dialog or message box of the
//                                program (class #32770, visible, enabled)
//                                and make it the current window
//   wait-text <text>             wait-box, for a dialog that shows this
//                                static text (the main dialog stays up and
//                                enabled while a run works towards a box)
//   expect-title <text>          the current window's title
//   expect-text <text>           some static text of the current window
//   expect-no-text <text>        no static text of the current window
//   expect-buttons A,B,...       its push buttons, in order ('&' dropped)
//   expect-icon error|question|warning|information|none
//   expect-field <id> <text>     the text of control <id> (%NAME% in the text
//                                is the program's environment variable)
//   set-field <id> <text>        set the text of control <id>
//   start-utf8, set-env-utf8 <name>, set-field-utf8 <id>, expect-field-utf8 <id>,
//   expect-text-utf8
//                                as their ANSI forms, with the text in UTF-8
//                                written as %XX escapes, through the W calls:
//                                for names outside the driver's code page
//   browse-to-utf8 <path>        in the shell's folder browser (the current
//                                window), select the folder of that path
//                                (UTF-8 as %XX escapes), as the browser's
//                                owner may: the browser opens its tree down
//                                to it, and OK then hands it over
//   press <button text or id>    click a push button of the current window
//   expect-exit <code> [timeout-ms]
//   expect-code-page <n>         the ANSI code page (GetACP) is n
//   expect-no-window [ms]        no dialog of the program shows up for ms
//   expect-silent [ms]           no visible top-level window of the program
//                                at all (dialog, box or other) for ms, or
//                                until it ends; it must end within ms
//   expect-gone <path>           the file or folder named on the first line
//                                of the file <path> no longer exists (and the
//                                line names a path)
//   watch <ms>                   print each dialog of the program that shows
//                                up within ms (ends early when it ends)
//   close-if-running A[,B...]    if the program still runs, press the first
//                                of these buttons that its dialog has
//   expect-file <path> <text>    the whole content of a file
//   expect-version <path> <name> <text>  a string of a program file's version
//                                details as Windows reads them (its first
//                                translation), as Explorer's Properties
//                                show them; "#file" or "#product" as the
//                                name: the fixed file or product version,
//                                as a.b.c.d
//   expect-same-file <path> <path>  two files with the same content
//   expect-size <path> <min> <max>  a file of min to max bytes
//   expect-no-file <path>        no file or folder of that name
//   expect-zeros <path> <bytes>  a file of exactly that many bytes, every one
//                                zero (read through: a large unzipped file
//                                checked without a copy to compare with)
//   insert-disk <host folder>    put that folder (its .windows-label the
//                                label) in the removable drive A:; a folder
//                                that does not exist leaves the drive empty
//   insert-disks <pattern> <text>  answer disk prompts until a dialog shows
//                                <text> or the program ends: at each "Please insert disk N in
//                                drive X:." insert the folder <pattern> with
//                                %d replaced by N, and press OK
//   set-timeout <ms>             the limit of the waits that name none, from
//                                here on (10000 at the start)
//   sleep <ms>
//   dump                         print every window of the program
//   hold-shift / release-shift   press or release the Shift key (real input,
//                                as the program's keyboard state sees it)
//   click <button text or id>    a real left click in the middle of a control
//                                of the program's main dialog (the pointer is
//                                moved there first)
//   wait-meter [not-before-ms]   wait until the progress meter (control 201 of
//                                the main dialog) shows; with not-before-ms,
//                                it must not show sooner after the last press
//   wait-progress <percent> [hold]
//                                wait until the meter shows and has reached
//                                that position; with hold, the program is
//                                then stopped where it is (its thread
//                                suspended: a run of any speed can be
//                                photographed mid-way) until resume;
//                                expect-meter then takes the range and
//                                position read before the hold
//   resume                       let a held program go on
//   type <text>                  type the text with real key presses, into
//                                whatever has the keyboard focus
//   expect-shown <id> yes|no     whether control <id> of the main dialog shows
//   expect-meter <pos> <text>    the meter shows position <pos> (or N..M:
//                                one from N to M) of 100 and
//                                <text>, read back from its pixels on the
//                                screen: filled in the highlight colour up to
//                                the width that position gives, the text
//                                centred, a quarter of the spare height below
//                                the top, in inverted colours over the fill
//   trace-press <button> <id>    press, then follow control <id> of the main
//                                dialog until the dialog has gone, printing
//                                each text it shows
//   expect-traced <text>         the last trace-press saw this text
//   reg-set <key> [value]        set the default value of a key under
//                                HKEY_CLASSES_ROOT (no value: the key with
//                                its default value deleted); the driver
//                                deletes the keys it made when it ends
//   reg-value <key> <name> <value>  set a named value of a key under
//                                HKEY_CURRENT_USER (HKCU\...), deleted in
//                                the same way
//   wait-file <path> [timeout-ms]  wait until a file exists
//   expect-entries <folder> <n>  the folder holds n names (files, folders or
//                                links), printed
//   remove-file <path>           delete a file if it exists
//   screenshot <window> <png>    save a window as it shows on the screen as
//                                PNG: "main" (the main dialog), "current" or
//                                "meter"; prints the path
//   set-dpi <dots per inch>      the screen's DPI for programs started from
//                                here on (Wine's LogPixels; put back when
//                                the driver ends); expect-meter then
//                                expects the meter's font at that DPI
//   expect-layout ltr|rtl|rtl-reading  the current window is laid out left to
//                                right (neither bit below), mirrored
//                                (WS_EX_LAYOUTRTL: a right-to-left dialog),
//                                or reads right to left (WS_EX_RTLREADING,
//                                as a box of MB_RTLREADING does)
//   expect-unclipped [<points> <face>]  every control of the current window
//                                with a text lies inside the window's client
//                                area and has room for its text (a static's
//                                text wrapped as it draws it), in the font
//                                that a dialog template names (<points>
//                                <face>) at the program's DPI, or, without
//                                them, in the system's message font, which
//                                message boxes use; "double-byte" in place
//                                of them: in the font that the program makes
//                                for a double-byte code page (14 pixels at
//                                96 dpi, "Helv", the charset of the thread's
//                                ANSI code page), which its dialog then uses
// A program that has ended may be followed by the next "start".
// Every limit on how long to wait for the program (wait-box, wait-text,
// expect-exit, a box closing, a control answering) is multiplied by the
// environment variable SORVEX_TIMEOUT_SCALE (default 1), for slow machines
// and emulated Wine; spans that must pass quietly (expect-no-window, watch,
// sleep) are not.
// The first failed check ends the script: the driver prints FAIL with the
// line, ends the program under test and exits with 1. At the end of the
// script the program must have ended (expect-exit).
#include <windows.h>

#include <commctrl.h>
#include <winioctl.h>

#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

DWORD kDefaultTimeout = 10000;  // before scaling; set-timeout changes it
const DWORD kPoll = 50;
const int kMeterId = 201;  // the progress meter in the main dialog
const int kMessageBoxTextId = 0xFFFF;

// A limit on waiting for the program, scaled by SORVEX_TIMEOUT_SCALE.
DWORD Limit(DWORD ms) {
  static DWORD scale = 0;
  if (!scale) {
    const char* text = getenv("SORVEX_TIMEOUT_SCALE");
    scale = text && atoi(text) > 0 ? (DWORD)atoi(text) : 1;
  }
  return ms * scale;
}

PROCESS_INFORMATION target = {};
HWND current = nullptr;
int lineNumber = 0;
std::string lineText;
std::vector<std::string> traced;                     // the texts the last trace-press saw
std::vector<std::pair<HKEY, std::string>> keysMade;  // the keys reg-set and reg-value made
bool shiftHeld = false;
DWORD lastPress = 0;  // when the last press was posted
DWORD targetDpi = 0;  // the DPI that set-dpi gave the program (0: the driver's own)
// The LogPixels value that set-dpi replaced, put back at the end.
bool dpiChanged = false, dpiExisted = false;
DWORD dpiBefore = 0;
const char kDesktopKey[] = "Control Panel\\Desktop";

// ---- Reporting -----------------------------------------------------------------

std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\\')
      out += "\\\\";
    else
      out += c;
  }
  return out;
}

std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char c = s[++i];
      out += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    } else {
      out += s[i];
    }
  }
  return out;
}

void SendKey(WORD key, bool up) {
  INPUT input = {};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  input.ki.wScan = (WORD)MapVirtualKeyA(key, MAPVK_VK_TO_VSC);
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  SendInput(1, &input, sizeof input);
}

// What the driver changed outside the program goes back at its end: the
// program under test, a key held down, the registry keys it made.
void EndTarget() {
  if (target.hProcess && WaitForSingleObject(target.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(target.hProcess, 99);
  if (shiftHeld) SendKey(VK_SHIFT, true);
  shiftHeld = false;
  for (auto& key : keysMade) {
    RegDeleteTreeA(key.first, key.second.c_str());
    RegDeleteKeyA(key.first, key.second.c_str());
  }
  keysMade.clear();
  if (dpiChanged) {
    HKEY desktop;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, KEY_SET_VALUE, &desktop) == ERROR_SUCCESS) {
      if (dpiExisted)
        RegSetValueExA(desktop, "LogPixels", 0, REG_DWORD, (const BYTE*)&dpiBefore, sizeof dpiBefore);
      else
        RegDeleteValueA(desktop, "LogPixels");
      RegCloseKey(desktop);
    }
    dpiChanged = false;
  }
}

[[noreturn]] void Fail(const char* format, ...) {
  char text[2048];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  printf("FAIL: line %d: %s\n  %s\n", lineNumber, lineText.c_str(), text);
  fflush(stdout);
  EndTarget();
  exit(1);
}

// ---- Windows of the program ----------------------------------------------------

// A control's text. GetWindowText of another process's window returns only
// the text kept by the window manager, which an edit control does not keep:
// ask the control itself, and fall back when the program does not answer.
std::string WindowText(HWND w) {
  char text[4096];
  DWORD_PTR n = 0;
  if (!SendMessageTimeoutA(w, WM_GETTEXT, sizeof text, (LPARAM)text, SMTO_ABORTIFHUNG, Limit(2000), &n))
    n = (DWORD_PTR)GetWindowTextA(w, text, sizeof text);
  return std::string(text, n < sizeof text ? (size_t)n : 0);
}

std::string ClassOf(HWND w) {
  char name[64];
  int n = GetClassNameA(w, name, sizeof name);
  return std::string(name, n > 0 ? (size_t)n : 0);
}

BOOL CALLBACK CollectTargetWindow(HWND w, LPARAM list) {
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid == target.dwProcessId) ((std::vector<HWND>*)list)->push_back(w);
  return TRUE;
}

BOOL CALLBACK CollectWindow(HWND w, LPARAM list) {
  ((std::vector<HWND>*)list)->push_back(w);
  return TRUE;
}

// Top-level windows of the program, in Z order.
std::vector<HWND> TopWindows() {
  std::vector<HWND> found;
  EnumWindows(CollectTargetWindow, (LPARAM)&found);
  return found;
}

std::vector<HWND> Children(HWND parent) {
  std::vector<HWND> found;
  EnumChildWindows(parent, CollectWindow, (LPARAM)&found);
  return found;
}

bool IsDialog(HWND w) { return ClassOf(w) == "#32770" && IsWindowVisible(w); }

bool IsPushButton(HWND w) {
  if (_stricmp(ClassOf(w).c_str(), "Button") != 0 || !IsWindowVisible(w)) return false;
  LONG type = GetWindowLongA(w, GWL_STYLE) & BS_TYPEMASK;
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

bool IsStaticText(HWND w) {
  if (_stricmp(ClassOf(w).c_str(), "Static") != 0) return false;
  LONG type = GetWindowLongA(w, GWL_STYLE) & SS_TYPEMASK;
  return type != SS_ICON && type != SS_BITMAP && !WindowText(w).empty();
}

std::string ButtonLabel(HWND w) {
  std::string label;
  for (char c : WindowText(w))
    if (c != '&') label += c;
  return label;
}

std::vector<std::string> StaticTexts(HWND dialog) {
  std::vector<std::string> texts;
  for (HWND c : Children(dialog))
    if (IsStaticText(c)) texts.push_back(WindowText(c));
  return texts;
}

std::string ButtonList(HWND dialog) {
  std::string list;
  for (HWND c : Children(dialog)) {
    if (!IsPushButton(c)) continue;
    if (!list.empty()) list += ",";
    list += ButtonLabel(c);
  }
  return list;
}

// Pixels of a window as it shows on the screen (32x32 from its corner, read
// from the desktop: another process's window DC reads back empty under
// Wine), or, with an icon, of that icon drawn on the same background.
std::vector<COLORREF> ShownPixels(HWND w, HICON icon, COLORREF* background) {
  const int size = 32;
  RECT at;
  GetWindowRect(w, &at);
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, size, size);
  HGDIOBJ old = SelectObject(memory, bitmap);
  if (icon) {
    HBRUSH brush = CreateSolidBrush(*background);
    RECT all = {0, 0, size, size};
    FillRect(memory, &all, brush);
    DeleteObject(brush);
    DrawIconEx(memory, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
  } else {
    BitBlt(memory, 0, 0, size, size, screen, at.left, at.top, SRCCOPY);
    *background = GetPixel(memory, 0, 0);
  }
  std::vector<COLORREF> pixels;
  for (int y = 0; y < size; y++)
    for (int x = 0; x < size; x++) pixels.push_back(GetPixel(memory, x, y));
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return pixels;
}

// The icon of a message box: a visible icon static (its id differs between
// Windows and Wine). Icon handles belong to the process that loaded them, so
// the icon is recognised by its pixels on the screen, compared with the
// system icons drawn here.
std::string IconOf(HWND dialog) {
  HWND iconControl = nullptr;
  for (HWND c : Children(dialog)) {
    if (_stricmp(ClassOf(c).c_str(), "Static") == 0 && IsWindowVisible(c) &&
        (GetWindowLongA(c, GWL_STYLE) & SS_TYPEMASK) == SS_ICON && SendMessageA(c, STM_GETICON, 0, 0))
      iconControl = c;
  }
  if (!iconControl) return "none";
  COLORREF background = 0;
  std::vector<COLORREF> shown = ShownPixels(iconControl, nullptr, &background);
  struct {
    LPCSTR id;
    const char* name;
  } known[] = {
      {IDI_HAND, "error"}, {IDI_QUESTION, "question"}, {IDI_EXCLAMATION, "warning"}, {IDI_ASTERISK, "information"}};
  for (auto& k : known)
    if (ShownPixels(iconControl, LoadIconA(nullptr, k.id), &background) == shown) return k.name;
  return "other";
}

void PrintWindow(HWND w) {
  printf("  window: class=%s title=\"%s\"%s\n", ClassOf(w).c_str(), Escape(WindowText(w)).c_str(),
         IsWindowEnabled(w) ? "" : " (disabled)");
  if (!IsDialog(w)) return;
  printf("    icon: %s\n", IconOf(w).c_str());
  for (HWND c : Children(w)) {
    if (!IsWindowVisible(c)) continue;
    std::string cls = ClassOf(c);
    if (IsStaticText(c) || IsPushButton(c) || _stricmp(cls.c_str(), "Edit") == 0 ||
        _stricmp(cls.c_str(), "Button") == 0)
      printf("    %s id=%d \"%s\"\n", cls.c_str(), GetDlgCtrlID(c), Escape(WindowText(c)).c_str());
  }
}

// The dialog the user would answer: visible, enabled (a message box
// disables the dialog that owns it), of the program.
HWND FindActiveDialog() {
  for (HWND w : TopWindows())
    if (IsDialog(w) && IsWindowEnabled(w)) return w;
  return nullptr;
}

bool TargetEnded() { return WaitForSingleObject(target.hProcess, 0) == WAIT_OBJECT_0; }

void RequireCurrent() {
  if (!current || !IsWindow(current)) Fail("no current window (wait-box first)");
}

HWND FindControl(const std::string& key) {
  RequireCurrent();
  char* end = nullptr;
  long id = strtol(key.c_str(), &end, 0);
  if (!key.empty() && *end == 0) {
    HWND c = GetDlgItem(current, (int)id);
    if (c) return c;
  }
  for (HWND c : Children(current))
    if (IsPushButton(c) && ButtonLabel(c) == key) return c;
  Fail("no control \"%s\" (buttons: %s)", key.c_str(), ButtonList(current).c_str());
}

// ---- Commands ------------------------------------------------------------------

DWORD Number(const std::string& text, DWORD fallback) {
  return text.empty() ? fallback : (DWORD)strtoul(text.c_str(), nullptr, 0);
}

void Start(const std::string& rest) {
  if (target.hProcess) {
    if (!TargetEnded()) Fail("a program was already started and still runs");
    CloseHandle(target.hProcess);
    CloseHandle(target.hThread);
    target = {};
  }
  std::string commandLine = rest;
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  std::vector<char> buffer(commandLine.begin(), commandLine.end());
  buffer.push_back(0);
  if (!CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &target))
    Fail("cannot start: error %lu", GetLastError());
  WaitForInputIdle(target.hProcess, Limit(2000));
  printf("  started: pid %lu\n", target.dwProcessId);
}

bool ShowsText(HWND dialog, const std::string& text) {
  for (const std::string& s : StaticTexts(dialog))
    if (s == text) return true;
  return false;
}

// Waits for the dialog the user would answer; with a wanted text, for one
// that shows it (ignoring the others meanwhile).
void WaitForDialog(DWORD timeout, const std::string* wanted) {
  DWORD started = GetTickCount();
  for (;;) {
    HWND w = FindActiveDialog();
    if (w && wanted && !ShowsText(w, *wanted)) w = nullptr;
    if (w) {
      Sleep(200);  // let it finish painting and setting its texts
      if (IsWindow(w) && IsWindowEnabled(w)) {
        current = w;
        PrintWindow(w);
        return;
      }
      continue;
    }
    if (TargetEnded()) {
      DWORD code = 0;
      GetExitCodeProcess(target.hProcess, &code);
      Fail("the program ended (exit code %lu) without showing a window", code);
    }
    if (GetTickCount() - started > timeout) {
      for (HWND t : TopWindows()) PrintWindow(t);
      Fail("no dialog within %lu ms", timeout);
    }
    Sleep(kPoll);
  }
}

void WaitBox(const std::string& arg) { WaitForDialog(Limit(Number(arg, kDefaultTimeout)), nullptr); }

void ExpectTitle(const std::string& text) {
  RequireCurrent();
  if (WindowText(current) != text)
    Fail("title is \"%s\", expected \"%s\"", Escape(WindowText(current)).c_str(), Escape(text).c_str());
}

void ExpectText(const std::string& text, bool present) {
  RequireCurrent();
  bool found = false;
  std::string seen;
  for (const std::string& s : StaticTexts(current)) {
    if (s == text) found = true;
    seen += "\n    \"" + Escape(s) + "\"";
  }
  if (found != present)
    Fail("text \"%s\" %s; the texts are:%s", Escape(text).c_str(), present ? "not shown" : "shown", seen.c_str());
}

void ExpectButtons(const std::string& list) {
  RequireCurrent();
  std::string shown = ButtonList(current);
  if (shown != list) Fail("buttons are %s, expected %s", shown.c_str(), list.c_str());
}

void ExpectIcon(const std::string& name) {
  RequireCurrent();
  std::string shown = IconOf(current);
  if (shown != name) Fail("icon is %s, expected %s", shown.c_str(), name.c_str());
}

void ExpectField(const std::string& id, const std::string& wanted) {
  char expanded[4096];
  DWORD n = ExpandEnvironmentStringsA(wanted.c_str(), expanded, sizeof expanded);
  std::string text = n > 0 && n <= sizeof expanded ? std::string(expanded) : wanted;
  HWND c = FindControl(id);
  if (WindowText(c) != text)
    Fail("control %s holds \"%s\", expected \"%s\"", id.c_str(), Escape(WindowText(c)).c_str(), Escape(text).c_str());
}

// ---- Texts outside the driver's code page -------------------------------------

// UTF-8 written as %XX escapes (the command file is in the locale's code
// page), as UTF-16.
std::wstring FromPercentUtf8(const std::string& s) {
  std::string bytes;
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] == '%' && i + 2 < s.size()) {
      bytes += (char)strtoul(s.substr(i + 1, 2).c_str(), nullptr, 16);
      i += 2;
    } else {
      bytes += s[i];
    }
  }
  std::wstring wide(bytes.size() + 1, L'\0');
  wide.resize((size_t)MultiByteToWideChar(CP_UTF8, 0, bytes.data(), (int)bytes.size(), &wide[0], (int)wide.size()));
  return wide;
}

std::string ToUtf8(const std::wstring& wide) {
  std::string out(wide.size() * 3 + 1, '\0');
  out.resize((size_t)WideCharToMultiByte(CP_UTF8, 0, wide.data(), (int)wide.size(), &out[0], (int)out.size(), nullptr,
                                         nullptr));
  return out;
}

void StartUtf8(const std::string& rest) {
  if (target.hProcess) Fail("a program was already started");
  std::wstring commandLine = FromPercentUtf8(rest);
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &target))
    Fail("cannot start: error %lu", GetLastError());
  WaitForInputIdle(target.hProcess, Limit(2000));
  printf("  started: pid %lu\n", target.dwProcessId);
}

void ExpectFieldUtf8(const std::string& id, const std::string& wanted) {
  HWND c = FindControl(id);
  wchar_t text[1024] = {};
  DWORD_PTR result;
  SendMessageTimeoutW(c, WM_GETTEXT, 1024, (LPARAM)text, SMTO_ABORTIFHUNG, Limit(5000), &result);
  if (text != FromPercentUtf8(wanted))
    Fail("control %s holds \"%s\", expected \"%s\"", id.c_str(), ToUtf8(text).c_str(),
         ToUtf8(FromPercentUtf8(wanted)).c_str());
}

void ExpectTextUtf8(const std::string& wanted) {
  RequireCurrent();
  std::wstring text = FromPercentUtf8(wanted), seen;
  for (HWND c : Children(current)) {
    wchar_t shown[1024] = {};
    DWORD_PTR result;
    if (!IsStaticText(c) ||
        !SendMessageTimeoutW(c, WM_GETTEXT, 1024, (LPARAM)shown, SMTO_ABORTIFHUNG, Limit(5000), &result))
      continue;
    if (text == shown) return;
    seen += L"\n    \"" + std::wstring(shown) + L"\"";
  }
  Fail("text \"%s\" not shown; the texts are:%s", ToUtf8(text).c_str(), ToUtf8(seen).c_str());
}

void SetFieldUtf8(const std::string& id, const std::string& text) {
  HWND c = FindControl(id);
  std::wstring wide = FromPercentUtf8(text);
  DWORD_PTR result;
  if (!SendMessageTimeoutW(c, WM_SETTEXT, 0, (LPARAM)wide.c_str(), SMTO_ABORTIFHUNG, Limit(5000), &result))
    Fail("cannot set control %s", id.c_str());
}

// The text of the item selected in a tree view of the program. TVM_GETITEMW
// carries a pointer, so the item and its text go through a block of the
// program's own memory (the driver and the program are of the same kind).
std::wstring SelectedTreeItem(HWND tree) {
  struct Block {
    TVITEMW item;
    wchar_t text[MAX_PATH];
  } local = {};
  DWORD_PTR item = 0;
  if (!SendMessageTimeoutW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0, SMTO_ABORTIFHUNG, Limit(5000), &item) || !item)
    return L"";
  Block* remote =
      (Block*)VirtualAllocEx(target.hProcess, nullptr, sizeof local, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (!remote) Fail("cannot reach the program's memory: error %lu", GetLastError());
  local.item.mask = TVIF_TEXT | TVIF_HANDLE;
  local.item.hItem = (HTREEITEM)item;
  local.item.pszText = remote->text;
  local.item.cchTextMax = MAX_PATH;
  DWORD_PTR result;
  if (!WriteProcessMemory(target.hProcess, remote, &local, sizeof local, nullptr) ||
      !SendMessageTimeoutW(tree, TVM_GETITEMW, 0, (LPARAM)remote, SMTO_ABORTIFHUNG, Limit(5000), &result) ||
      !ReadProcessMemory(target.hProcess, remote->text, local.text, sizeof local.text, nullptr))
    local.text[0] = 0;
  VirtualFreeEx(target.hProcess, remote, 0, MEM_RELEASE);
  local.text[MAX_PATH - 1] = 0;
  return local.text;
}

// BFFM_SETSELECTIONW carries a pointer to the path too. Wine's browser at
// times stops short of a deep folder the first time it opens the tree down
// to it (the path's last folder then is not the one selected), so it is
// asked again, a few times at most.
void BrowseToUtf8(const std::string& path) {
  RequireCurrent();
  const UINT kSetSelectionW = WM_USER + 103;
  HWND tree = nullptr;
  for (HWND c : Children(current))
    if (!_stricmp(ClassOf(c).c_str(), WC_TREEVIEWA)) tree = c;
  if (!tree) Fail("the current window has no tree of folders");
  std::wstring wide = FromPercentUtf8(path);
  std::wstring last = wide.substr(wide.find_last_of(L'\\') + 1), selected;
  SIZE_T bytes = (wide.size() + 1) * sizeof(wchar_t);
  void* remote = VirtualAllocEx(target.hProcess, nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (!remote || !WriteProcessMemory(target.hProcess, remote, wide.c_str(), bytes, nullptr))
    Fail("cannot hand the path to the program: error %lu", GetLastError());
  for (int attempt = 1; attempt <= 5 && selected != last; attempt++) {
    DWORD_PTR result;
    if (!SendMessageTimeoutW(current, kSetSelectionW, TRUE, (LPARAM)remote, SMTO_ABORTIFHUNG, Limit(10000), &result))
      Fail("the folder browser does not answer");
    selected = SelectedTreeItem(tree);
    printf("  browser: asked to select \"%s\"; selected \"%s\"\n", ToUtf8(wide).c_str(), ToUtf8(selected).c_str());
  }
  VirtualFreeEx(target.hProcess, remote, 0, MEM_RELEASE);
  if (selected != last) Fail("the browser selects \"%s\", not \"%s\"", ToUtf8(selected).c_str(), ToUtf8(last).c_str());
}

void SetField(const std::string& id, const std::string& text) {
  HWND c = FindControl(id);
  // Sent, not posted: a control's text is set within the program's thread,
  // which answers while it waits in its dialog loop.
  DWORD_PTR result;
  if (!SendMessageTimeoutA(c, WM_SETTEXT, 0, (LPARAM)text.c_str(), SMTO_ABORTIFHUNG, Limit(5000), &result))
    Fail("cannot set control %s", id.c_str());
}

// Posts the click as the button's WM_COMMAND to its dialog, so that the
// driver never waits on the program (a click may open a modal loop there).
// A message box closes on any click; wait until it has gone so that the next
// wait-box does not find it again.
void Press(const std::string& key) {
  HWND button = FindControl(key);
  HWND dialog = current;
  bool messageBox = GetDlgItem(dialog, kMessageBoxTextId) != nullptr;
  printf("  press: \"%s\" (id %d)\n", ButtonLabel(button).c_str(), GetDlgCtrlID(button));
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED), (LPARAM)button);
  DWORD started = lastPress = GetTickCount();
  // Until the dialog goes, or a run it started shows its meter: a fast run
  // may be over soon after, and the next command may want to follow it.
  HWND meter = GetDlgItem(dialog, kMeterId);
  while (GetTickCount() - started < (messageBox ? Limit(5000) : 300u)) {
    if (!IsWindow(dialog) || !IsWindowVisible(dialog) || TargetEnded()) break;
    if (meter && IsWindowVisible(meter)) break;
    Sleep(10);
  }
  if (messageBox && IsWindow(dialog) && IsWindowVisible(dialog) && !TargetEnded())
    Fail("the message box did not close");
  current = nullptr;
}

// The ANSI code page the driver (and so the program it starts) runs under:
// a case that needs one must not pass on another.
void ExpectCodePage(const std::string& args) {
  UINT expected = (UINT)strtoul(args.c_str(), nullptr, 10);
  printf("  code page: %u\n", GetACP());
  if (GetACP() != expected) Fail("ANSI code page %u, expected %u", GetACP(), expected);
}

void ExpectExit(const std::string& args) {
  if (!target.hProcess) Fail("no program started");
  DWORD code = 0, timeout = kDefaultTimeout;
  char expected[32] = "";
  sscanf(args.c_str(), "%31s %lu", expected, &timeout);
  timeout = Limit(timeout);
  if (WaitForSingleObject(target.hProcess, timeout) != WAIT_OBJECT_0) {
    for (HWND t : TopWindows()) PrintWindow(t);
    Fail("the program still runs after %lu ms", timeout);
  }
  GetExitCodeProcess(target.hProcess, &code);
  printf("  exit code: %lu\n", code);
  if (code != strtoul(expected, nullptr, 0)) Fail("exit code %lu, expected %s", code, expected);
}

std::string FileContent(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) Fail("cannot open %s", path.c_str());
  std::string content;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) content.append(buffer, n);
  fclose(f);
  return content;
}

void ExpectFile(const std::string& path, const std::string& text) {
  std::string content = FileContent(path);
  if (content != text)
    Fail("%s holds \"%s\", expected \"%s\"", path.c_str(), Escape(content).c_str(), Escape(text).c_str());
}

void ExpectSameFile(const std::string& path, const std::string& other) {
  if (FileContent(path) != FileContent(other)) Fail("%s differs from %s", path.c_str(), other.c_str());
}

void ExpectSize(const std::string& path, const std::string& range) {
  char* rest;
  unsigned long long low = strtoull(range.c_str(), &rest, 0), high = strtoull(rest, nullptr, 0);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) Fail("cannot find %s", path.c_str());
  unsigned long long size = (unsigned long long)data.nFileSizeHigh << 32 | data.nFileSizeLow;
  printf("  %s: %s bytes\n", path.c_str(), std::to_string(size).c_str());
  if (size < low || size > high)
    Fail("%s holds %s bytes, expected %s", path.c_str(), std::to_string(size).c_str(), range.c_str());
}

void ExpectZeros(const std::string& path, const std::string& count) {
  unsigned long long wanted = strtoull(count.c_str(), nullptr, 0), size = 0;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) Fail("cannot open %s", path.c_str());
  static unsigned long long buffer[1 << 17];  // 1 MiB
  DWORD got;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    unsigned long long any = 0;
    for (DWORD i = 0; i < got / 8; i++) any |= buffer[i];
    for (DWORD i = got / 8 * 8; i < got; i++) any |= ((const BYTE*)buffer)[i];
    if (any) {
      CloseHandle(file);
      Fail("%s: a byte that is not zero in the MiB at %s", path.c_str(), std::to_string(size).c_str());
    }
    size += got;
  }
  CloseHandle(file);
  printf("  %s: %s bytes, all zero\n", path.c_str(), std::to_string(size).c_str());
  if (size != wanted) Fail("%s holds %s bytes, expected %s", path.c_str(), std::to_string(size).c_str(), count.c_str());
}

void ExpectNoFile(const std::string& path) {
  if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) Fail("%s exists", path.c_str());
}

void ExpectEntries(const std::string& folder, const std::string& count) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  unsigned long names = 0;
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      printf("  %s\\%s\n", folder.c_str(), name.c_str());
      names++;
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  if (names != Number(count, 0)) Fail("%s holds %lu names, expected %s", folder.c_str(), names, count.c_str());
}

void ExpectNoWindow(const std::string& arg) {
  DWORD span = Number(arg, 1000), started = GetTickCount();
  while (GetTickCount() - started < span && !TargetEnded()) {
    if (HWND w = FindActiveDialog()) {
      PrintWindow(w);
      Fail("a dialog showed up");
    }
    Sleep(kPoll);
  }
}

void ExpectSilent(const std::string& arg) {
  DWORD span = Number(arg, 10000), started = GetTickCount();
  while (!TargetEnded()) {
    for (HWND w : TopWindows()) {
      if (!IsWindowVisible(w)) continue;
      PrintWindow(w);
      Fail("a window showed up");
    }
    if (GetTickCount() - started >= span) Fail("the program still runs after %lu ms", (unsigned long)span);
    Sleep(10);
  }
}

void ExpectGone(const std::string& path) {
  std::string line = FileContent(path);
  line = line.substr(0, line.find_first_of("\r\n"));
  while (!line.empty() && line.back() == ' ') line.pop_back();
  if (line.size() < 3) Fail("%s names no path", path.c_str());
  if (GetFileAttributesA(line.c_str()) != INVALID_FILE_ATTRIBUTES) Fail("%s still exists", line.c_str());
  printf("gone: the folder named in %s\n", path.c_str());
}

void Watch(const std::string& arg) {
  DWORD span = Number(arg, 1000), started = GetTickCount();
  std::vector<HWND> seen;
  while (GetTickCount() - started < span && !TargetEnded()) {
    for (HWND w : TopWindows()) {
      if (!IsDialog(w) || std::find(seen.begin(), seen.end(), w) != seen.end()) continue;
      seen.push_back(w);
      Sleep(200);  // let it set its texts
      if (IsWindow(w)) PrintWindow(w);
    }
    Sleep(kPoll);
  }
}

void CloseIfRunning(const std::string& labels) {
  if (TargetEnded()) return;
  current = FindActiveDialog();
  if (!current) Fail("the program runs but shows no dialog");
  size_t start = 0;
  while (start <= labels.size()) {
    size_t end = labels.find(',', start);
    if (end == std::string::npos) end = labels.size();
    std::string label = labels.substr(start, end - start);
    for (HWND c : Children(current))
      if (IsPushButton(c) && ButtonLabel(c) == label) return Press(label);
    start = end + 1;
  }
  Fail("none of the buttons %s (buttons: %s)", labels.c_str(), ButtonList(current).c_str());
}

void Dump() {
  for (HWND w : TopWindows()) PrintWindow(w);
}

// Splits "word rest": the first word and the rest of the line after one
// space.
void SplitFirst(const std::string& line, std::string* first, std::string* rest) {
  size_t space = line.find(' ');
  *first = line.substr(0, space);
  *rest = space == std::string::npos ? "" : line.substr(space + 1);
}

// ---- The main dialog, the meter and the screen ---------------------------------

// The program's main dialog: the dialog that carries the meter.
HWND MainDialog() {
  for (HWND w : TopWindows())
    if (ClassOf(w) == "#32770" && GetDlgItem(w, kMeterId)) return w;
  Fail("the program shows no main dialog");
}

HWND MainDialogControl(const std::string& key) {
  HWND saved = current;
  current = MainDialog();
  HWND c = FindControl(key);
  current = saved;
  return c;
}

// A window's answer to a message, or a failure when it does not answer.
LRESULT Ask(HWND w, UINT message) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutA(w, message, 0, 0, SMTO_ABORTIFHUNG, Limit(5000), &result))
    Fail("the program does not answer message 0x%x", message);
  return (LRESULT)result;
}

// A rectangle of the screen, as 0x00RRGGBB pixels, row by row from the top.
std::vector<DWORD> ScreenPixels(const RECT& at) {
  int width = at.right - at.left, height = at.bottom - at.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, at.left, at.top, SRCCOPY);
  GdiFlush();
  std::vector<DWORD> pixels((const DWORD*)bits, (const DWORD*)bits + (size_t)width * height);
  for (DWORD& p : pixels) p &= 0xFFFFFF;
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return pixels;
}

// A system colour as a DIB pixel (0x00RRGGBB).
DWORD SystemPixel(int index) {
  COLORREF c = GetSysColor(index);
  return (DWORD)GetRValue(c) << 16 | (DWORD)GetGValue(c) << 8 | GetBValue(c);
}

// Moves the program's other windows off the meter, so that the screen shows
// it whole, and gives the program time to repaint what they uncovered.
void UncoverMeter(HWND dialog, HWND meter) {
  RECT meterAt, at, overlap;
  GetWindowRect(meter, &meterAt);
  bool moved = false;
  for (HWND w : TopWindows()) {
    if (w == dialog || !IsWindowVisible(w) || !GetWindowRect(w, &at) || !IntersectRect(&overlap, &at, &meterAt))
      continue;
    SetWindowPos(w, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
    moved = true;
  }
  if (moved) Sleep(Limit(500));
}

// The extents, in the meter's font, of "X" and of a text.
void MeterTextExtents(const std::string& text, SIZE* letter, SIZE* whole) {
  HDC display = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  LOGFONTA spec = {};
  spec.lfHeight = (int)(targetDpi ? targetDpi : (DWORD)GetDeviceCaps(display, LOGPIXELSY)) * -6 / 72;
  spec.lfCharSet = 128;
  strcpy(spec.lfFaceName, "MS Sans Serif");
  HFONT font = CreateFontIndirectA(&spec);
  HGDIOBJ old = SelectObject(display, font);
  GetTextExtentPoint32A(display, "X", 1, letter);
  GetTextExtentPoint32A(display, text.c_str(), (int)text.size(), whole);
  SelectObject(display, old);
  DeleteObject(font);
  DeleteDC(display);
}

void WaitMeter(const std::string& arg) {
  DWORD notBefore = Number(arg, 0), timeout = Limit(kDefaultTimeout), started = GetTickCount();
  for (;;) {
    if (TargetEnded()) Fail("the program ended before its meter showed");
    for (HWND w : TopWindows()) {
      HWND meter = ClassOf(w) == "#32770" ? GetDlgItem(w, kMeterId) : nullptr;
      if (meter && IsWindowVisible(meter)) {
        DWORD after = GetTickCount() - lastPress;
        printf("  meter shown %s\n", after < notBefore ? "too soon after the press" : "");
        if (after < notBefore) Fail("the meter showed %lu ms after the press", after);
        return;
      }
    }
    if (GetTickCount() - started > timeout) Fail("the meter did not show within %lu ms", timeout);
    Sleep(10);
  }
}

// The position that the meter's top row shows on the screen: the one whose
// fill, in the highlight colour, ends where the row's fill ends; -1 where the
// row is no clean fill (covered, or drawn halfway).
LRESULT PositionOnScreen(HWND meter, LRESULT range) {
  RECT client;
  GetClientRect(meter, &client);
  POINT origin = {0, 0};
  ClientToScreen(meter, &origin);
  RECT row = {origin.x, origin.y, origin.x + client.right, origin.y + 1};
  std::vector<DWORD> pixels = ScreenPixels(row);
  const DWORD fill = SystemPixel(COLOR_HIGHLIGHT), back = SystemPixel(COLOR_HIGHLIGHTTEXT);
  int filled = 0;
  while (filled < client.right && pixels[filled] == fill) filled++;
  for (int x = filled; x < client.right; x++)
    if (pixels[x] != back) return -1;
  for (LRESULT position = 0; position <= range; position++)
    if (client.right * (int)position / (int)(range ? range : 1) == filled) return position;
  return -1;
}

// The meter's range and position when wait-progress held the program (a
// held program answers no message): what the screen must show until resume.
struct HeldMeter {
  LRESULT range, position;
} heldMeter = {0, 0};

// Holds the program, reads its meter from the screen and lets it go on for
// a slice of time, until the screen shows the wanted position or more.
// Before each slice it is held past its repaint interval, so that at its
// first block it paints its latest position and then, at its pump, puts it
// on the screen (Wine flushes a window's drawing when its queue is empty);
// the screen read while it is held then shows where it was at most one
// slice ago. The slice starts at 1 ms and doubles while the meter moves
// less than a fifth of the way left per slice, and halves once it moves
// more: a run of 30 ms (a 24 MiB file stored) and one of minutes (6 GiB)
// are both caught a step or two past the wanted position, on an idle
// machine or a loaded one.
LRESULT HoldAt(HWND meter, LRESULT range, LRESULT wanted, std::string* seen) {
  DWORD started = GetTickCount(), slice = 1;
  LRESULT last = 0;
  for (;;) {
    if (TargetEnded()) Fail("the program ended before its meter reached %ld (read %s)", (long)wanted, seen->c_str());
    if (SuspendThread(target.hThread) == (DWORD)-1) Fail("cannot hold the program");
    LRESULT position = PositionOnScreen(meter, range);
    if (seen->size() < 200) *seen += " " + std::to_string((long)position);
    if (position >= wanted) return position;
    if (GetTickCount() - started > Limit(kDefaultTimeout))
      Fail("the screen does not show the meter at %ld or more (read %s)", (long)wanted, seen->c_str());
    if (position >= 0) {
      const LRESULT moved = position - last, left = wanted - position;
      if (moved * 5 < left && slice < 64) slice *= 2;
      if (moved * 5 > left && slice > 1) slice /= 2;
      last = position;
    }
    Sleep(40);
    ResumeThread(target.hThread);
    Sleep(slice);
  }
}

void WaitProgress(const std::string& args) {
  std::string percent, hold;
  SplitFirst(args, &percent, &hold);
  if (!hold.empty() && hold != "hold") Fail("wait-progress: \"%s\" is not hold", hold.c_str());
  WaitMeter("");
  HWND meter = GetDlgItem(MainDialog(), kMeterId);
  DWORD started = GetTickCount(), wanted = Number(percent, 0);
  LRESULT range = Ask(meter, 0x401), position;
  if (!hold.empty()) {
    std::string seen;
    position = HoldAt(meter, range, (LRESULT)wanted, &seen);
    if (position >= range) Fail("the meter was caught only at its end (read%s)", seen.c_str());
    heldMeter = {range, position};
    printf("  meter at %ld, program held (read%s)\n", (long)position, seen.c_str());
    return;
  }
  while ((DWORD)(position = Ask(meter, 0x403)) < wanted) {
    if (TargetEnded() || GetTickCount() - started > Limit(kDefaultTimeout))
      Fail("the meter did not reach %lu (it shows %ld)", wanted, (long)position);
    Sleep(1);
  }
  printf("  meter at %ld\n", (long)position);
}

void Resume() {
  heldMeter = {0, 0};
  if (ResumeThread(target.hThread) != 1) Fail("the program was not held");
  printf("  program resumed\n");
}

void Type(const std::string& text) {
  for (char c : text) {
    INPUT input[2] = {};
    input[0].type = input[1].type = INPUT_KEYBOARD;
    input[0].ki.wScan = input[1].ki.wScan = (BYTE)c;
    input[0].ki.dwFlags = KEYEVENTF_UNICODE;
    input[1].ki.dwFlags = KEYEVENTF_UNICODE | KEYEVENTF_KEYUP;
    SendInput(2, input, sizeof input[0]);
    Sleep(10);
  }
  Sleep(200);
  printf("  typed: \"%s\"\n", Escape(text).c_str());
}

void ExpectShown(const std::string& id, const std::string& answer) {
  bool shown = IsWindowVisible(MainDialogControl(id)) != FALSE;
  if (shown != (answer == "yes")) Fail("control %s %s", id.c_str(), shown ? "shows" : "does not show");
}

// Reads the meter back from the screen and checks its picture: the fill, in
// the highlight colour, ends where the position puts it; the rest is in the
// highlight text colour; the text, in the opposite colour of each part,
// lies within its box: centred, hanging from a quarter of the spare height.
int ColourDistance(DWORD a, DWORD b) {
  int d = 0;
  for (int shift = 0; shift < 24; shift += 8) d += abs((int)((a >> shift) & 0xFF) - (int)((b >> shift) & 0xFF));
  return d;
}

void ExpectMeter(const std::string& args) {
  std::string number, text;
  SplitFirst(args, &number, &text);
  HWND dialog = MainDialog();
  HWND meter = GetDlgItem(dialog, kMeterId);
  if (!IsWindowVisible(meter)) Fail("the meter does not show");
  LRESULT range = heldMeter.range, position = heldMeter.position;
  if (!range) range = Ask(meter, 0x401), position = Ask(meter, 0x403);
  printf("  meter: position %ld of %ld\n", (long)position, (long)range);
  // "N..M": any position from N to M (a run held on its way goes a step or
  // two past the one waited for, at a speed the case cannot know).
  size_t dots = number.find("..");
  LRESULT low = (LRESULT)Number(number.substr(0, dots), 0);
  LRESULT high = dots == std::string::npos ? low : (LRESULT)Number(number.substr(dots + 2), 0);
  if (range != 100 || position < low || position > high)
    Fail("the meter is at %ld of %ld, expected %s of 100", (long)position, (long)range, number.c_str());
  UncoverMeter(dialog, meter);

  RECT client;
  GetClientRect(meter, &client);
  POINT origin = {0, 0};
  ClientToScreen(meter, &origin);
  const int width = client.right, height = client.bottom;
  RECT at = {origin.x, origin.y, origin.x + width, origin.y + height};
  std::vector<DWORD> pixels = ScreenPixels(at);
  const DWORD fill = SystemPixel(COLOR_HIGHLIGHT), back = SystemPixel(COLOR_HIGHLIGHTTEXT);
  const int filled = width * (int)position / (int)range;

  SIZE letter, whole;
  MeterTextExtents(text, &letter, &whole);
  const int top = (height - letter.cy) >> 2, bottom = top + letter.cy;
  const int left = width / 2 - whole.cx / 2, right = left + whole.cx;
  printf("  meter: %dx%d, fill to %d, text box x %d..%d, y %d..%d\n", width, height, filled, left, right, top, bottom);

  // Every pixel outside the text box is its part's background; inside it,
  // the text is drawn in the other part's colour.
  int textLeft = width, textRight = -1, textTop = height, textBottom = -1, inFill = 0, inRest = 0;
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      DWORD p = pixels[(size_t)y * width + x], expected = x < filled ? fill : back;
      if (p == expected) continue;
      bool inBox = x >= left - 1 && x <= right && y >= top && y < bottom;
      if (!inBox)
        Fail("meter pixel (%d, %d) is %06lx, expected %06lx (%s)", x, y, p, expected,
             x < filled ? "the fill" : "the rest");
      textLeft = std::min(textLeft, x), textRight = std::max(textRight, x);
      textTop = std::min(textTop, y), textBottom = std::max(textBottom, y);
      // A smoothed font draws its edges in blends of the two colours: a
      // pixel counts as text when it is nearer the text's colour.
      DWORD other = x < filled ? back : fill;
      if (ColourDistance(p, other) < ColourDistance(p, expected)) (x < filled ? inFill : inRest)++;
    }
  }
  printf("  meter: text pixels x %d..%d, y %d..%d; %d in the fill, %d in the rest\n", textLeft, textRight, textTop,
         textBottom, inFill, inRest);
  if (textRight < 0) Fail("the meter shows no text");
  // Centred: as much room on either side, within a pixel or two of rounding
  // and of the letters' side bearings.
  int leftRoom = textLeft, rightRoom = width - 1 - textRight;
  if (abs(leftRoom - rightRoom) > 4)
    Fail("the text is not centred: %d pixels left of it, %d right", leftRoom, rightRoom);
  if (textRight - textLeft + 1 < whole.cx - 4)
    Fail("the text is %d pixels wide, expected %ld", textRight - textLeft + 1, (long)whole.cx);
  if (filled > textLeft + 2 && inFill == 0) Fail("the text over the fill is not in the highlight text colour");
  if (filled < textRight - 2 && inRest == 0) Fail("the text over the rest is not in the highlight colour");
}

// Presses a button and follows a control of the main dialog until the
// dialog has gone (or the program has ended), noting each text it shows.
void TracePress(const std::string& args) {
  std::string key, id;
  SplitFirst(args, &key, &id);
  HWND watched = MainDialogControl(id);
  traced.clear();
  HWND button = FindControl(key);
  printf("  press: \"%s\" (id %d), following control %s\n", ButtonLabel(button).c_str(), GetDlgCtrlID(button),
         id.c_str());
  PostMessageA(current, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED), (LPARAM)button);
  current = nullptr;
  DWORD started = GetTickCount();
  char text[1024];
  while (IsWindow(watched) && !TargetEnded() && GetTickCount() - started < Limit(kDefaultTimeout)) {
    // The window manager's copy: read without waiting on the program.
    text[0] = 0;
    GetWindowTextA(watched, text, sizeof text);
    if (IsWindow(watched) && (traced.empty() || traced.back() != text)) {
      traced.push_back(text);
      printf("  control %s: \"%s\"\n", id.c_str(), Escape(text).c_str());
    }
  }
}

void ExpectTraced(const std::string& text) {
  if (std::find(traced.begin(), traced.end(), text) == traced.end())
    Fail("\"%s\" was not seen by the last trace-press", Escape(text).c_str());
}

// A real click: the pointer moved to the middle of the control, the left
// button pressed and released there.
void Click(const std::string& key) {
  HWND c = MainDialogControl(key);
  RECT at;
  GetWindowRect(c, &at);
  SetCursorPos((at.left + at.right) / 2, (at.top + at.bottom) / 2);
  Sleep(50);
  INPUT input[2] = {};
  input[0].type = input[1].type = INPUT_MOUSE;
  input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(2, input, sizeof input[0]);
  printf("  click: control %s\n", key.c_str());
}

void HoldShift(bool down) {
  SendKey(VK_SHIFT, !down);
  shiftHeld = down;
  Sleep(200);  // the program's keyboard state follows through its queue
  printf("  shift %s\n", down ? "held" : "released");
}

// Opens or makes a key, noting the first key on its path that did not exist
// yet, for the clean-up.
HKEY MakeKey(HKEY root, const std::string& path) {
  for (size_t end = path.find('\\');; end = path.find('\\', end + 1)) {
    std::string part = path.substr(0, end);
    HKEY existing;
    if (RegOpenKeyA(root, part.c_str(), &existing) != ERROR_SUCCESS) {
      keysMade.push_back({root, part});
      break;
    }
    RegCloseKey(existing);
    if (end == std::string::npos) break;
  }
  HKEY made;
  if (RegCreateKeyA(root, path.c_str(), &made) != ERROR_SUCCESS) Fail("cannot make the key");
  return made;
}

// Sets a value of a key (no value: deletes it) and reports what was done.
void SetValue(HKEY root, const char* rootName, const std::string& path, const char* name, const std::string* value) {
  HKEY key = MakeKey(root, path);
  LONG done;
  if (value) {
    done = RegSetValueExA(key, name, 0, REG_SZ, (const BYTE*)value->c_str(), (DWORD)value->size() + 1);
  } else {
    done = RegDeleteValueA(key, name);
    if (done == ERROR_FILE_NOT_FOUND) done = ERROR_SUCCESS;
  }
  RegCloseKey(key);
  if (done != ERROR_SUCCESS) Fail("cannot set the value: error %ld", done);
  printf("  registry: %s\\%s [%s] = %s\n", rootName, path.c_str(), name ? name : "default",
         value ? ("\"" + Escape(*value) + "\"").c_str() : "(no value)");
}

void RegSet(const std::string& args) {
  std::string key, value;
  SplitFirst(args, &key, &value);
  value = Unescape(value);
  SetValue(HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT", key, nullptr,
           args.find(' ') == std::string::npos ? nullptr : &value);
}

void RegValue(const std::string& args) {
  std::string key, rest, name, value;
  SplitFirst(args, &key, &rest);
  SplitFirst(rest, &name, &value);
  if (key.compare(0, 5, "HKCU\\") != 0) Fail("reg-value takes a key under HKCU\\");
  value = Unescape(value);
  SetValue(HKEY_CURRENT_USER, "HKEY_CURRENT_USER", key.substr(5), name.c_str(), &value);
}

// ---- Version details ---------------------------------------------------------------

void ExpectVersion(const std::string& args) {
  std::string path, rest, name, expected;
  SplitFirst(args, &path, &rest);
  SplitFirst(rest, &name, &expected);
  path = Unescape(path);
  expected = Unescape(expected);
  DWORD ignored = 0, size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
  std::vector<char> info(size ? size : 1);
  if (!size || !GetFileVersionInfoA(path.c_str(), 0, size, info.data()))
    Fail("%s has no version details (error %lu)", path.c_str(), GetLastError());
  std::string found;
  if (name == "#file" || name == "#product") {
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(info.data(), "\\", (void**)&fixed, &length) || length < sizeof *fixed)
      Fail("%s has no fixed version details", path.c_str());
    DWORD high = name == "#file" ? fixed->dwFileVersionMS : fixed->dwProductVersionMS;
    DWORD low = name == "#file" ? fixed->dwFileVersionLS : fixed->dwProductVersionLS;
    char text[64];
    snprintf(text, sizeof text, "%lu.%lu.%lu.%lu", high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF);
    found = text;
  } else {
    struct Translation {
      WORD language, codePage;
    }* translation = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", (void**)&translation, &length) ||
        length < sizeof *translation)
      Fail("%s names no translation of its version details", path.c_str());
    char query[128];
    snprintf(query, sizeof query, "\\StringFileInfo\\%04x%04x\\%s", translation->language, translation->codePage,
             name.c_str());
    char* value = nullptr;
    if (!VerQueryValueA(info.data(), query, (void**)&value, &length) || !value)
      Fail("%s has no version string %s", path.c_str(), name.c_str());
    found = value;
  }
  printf("  version %s: \"%s\"\n", name.c_str(), Escape(found).c_str());
  if (found != expected) Fail("version %s is \"%s\", expected \"%s\"", name.c_str(), found.c_str(), expected.c_str());
}

// ---- DPI -----------------------------------------------------------------------

void SetDpi(const std::string& arg) {
  DWORD dpi = Number(arg, 0);
  if (dpi < 48 || dpi > 480) Fail("set-dpi takes a DPI from 48 to 480");
  HKEY desktop;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &desktop,
                      nullptr) != ERROR_SUCCESS)
    Fail("cannot open HKCU\\%s", kDesktopKey);
  if (!dpiChanged) {
    DWORD type = 0, size = sizeof dpiBefore;
    dpiExisted = RegQueryValueExA(desktop, "LogPixels", nullptr, &type, (BYTE*)&dpiBefore, &size) == ERROR_SUCCESS &&
                 type == REG_DWORD;
    dpiChanged = true;
  }
  LONG done = RegSetValueExA(desktop, "LogPixels", 0, REG_DWORD, (const BYTE*)&dpi, sizeof dpi);
  RegCloseKey(desktop);
  if (done != ERROR_SUCCESS) Fail("cannot set LogPixels: error %ld", done);
  targetDpi = dpi;
  printf("  dpi: %lu for the programs started from here on\n", dpi);
}

// The room a control's text has inside its client area, and how DrawText
// lays the text out there, as the control draws it. Returns false for
// controls that show no text of their own.
bool TextRoom(HWND c, LONG style, int scale, SIZE* room, UINT* flags) {
  RECT client;
  GetClientRect(c, &client);
  room->cx = client.right;
  room->cy = client.bottom;
  *flags = DT_CALCRECT | DT_EXPANDTABS;
  const std::string kind = ClassOf(c);
  if (!_stricmp(kind.c_str(), "Static")) {
    LONG type = style & SS_TYPEMASK;
    if (type > SS_RIGHT && type != SS_SIMPLE && type != SS_LEFTNOWORDWRAP) return false;  // icons, frames
    *flags |= (style & SS_NOPREFIX ? DT_NOPREFIX : 0) |
              (type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP ? DT_SINGLELINE : DT_WORDBREAK);
    return true;
  }
  if (!_stricmp(kind.c_str(), "Button")) {
    LONG type = style & BS_TYPEMASK;
    if (type == BS_GROUPBOX) return false;
    *flags |= style & BS_MULTILINE ? DT_WORDBREAK : DT_SINGLELINE;
    if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON ||
        type == BS_3STATE || type == BS_AUTO3STATE)
      room->cx -= (13 + 4) * scale / 96;  // the box and the gap after it
    else
      room->cx -= 2 * 3 * scale / 96;  // the frame and the focus rectangle on either side
    return true;
  }
  if (!_stricmp(kind.c_str(), "Edit")) {
    room->cx = INT_MAX / 2;  // a field scrolls its text sideways: only the height counts
    *flags |= DT_SINGLELINE | DT_NOPREFIX;
    return true;
  }
  return false;
}

// The font of the program's controls at its DPI: what the dialog manager
// makes of a template's font (points and face), or with no face the
// system's message font. A font handle of the program means nothing to the
// driver, so the driver makes the same font itself.
HFONT ProgramFont(const std::string& points, const std::string& face, int dpi) {
  LOGFONTA spec = {};
  if (points == "double-byte") {
    spec.lfHeight = MulDiv(14, dpi, 96);
    const UINT cp = GetACP();
    spec.lfCharSet = cp == 936   ? GB2312_CHARSET
                     : cp == 949 ? HANGUL_CHARSET
                     : cp == 950 ? CHINESEBIG5_CHARSET
                                 : SHIFTJIS_CHARSET;
    spec.lfClipPrecision = CLIP_LH_ANGLES | CLIP_STROKE_PRECIS;
    spec.lfQuality = PROOF_QUALITY;
    spec.lfPitchAndFamily = VARIABLE_PITCH;
    lstrcpynA(spec.lfFaceName, "Helv", LF_FACESIZE);
  } else if (!face.empty()) {
    spec.lfHeight = -MulDiv((int)Number(points, 0), dpi, 72);
    spec.lfCharSet = DEFAULT_CHARSET;
    spec.lfQuality = PROOF_QUALITY;
    lstrcpynA(spec.lfFaceName, face.c_str(), LF_FACESIZE);
  } else {
    NONCLIENTMETRICSA metrics = {};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    HDC screen = GetDC(nullptr);
    int own = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    spec = metrics.lfMessageFont;
    spec.lfHeight = MulDiv(spec.lfHeight, dpi, own);
  }
  return CreateFontIndirectA(&spec);
}

void ExpectUnclipped(const std::string& args) {
  RequireCurrent();
  std::string points, face;
  SplitFirst(args, &points, &face);
  RECT area;
  GetClientRect(current, &area);
  HDC screen = GetDC(nullptr);
  const int dpi = targetDpi ? (int)targetDpi : GetDeviceCaps(screen, LOGPIXELSY);
  HFONT font = ProgramFont(points, face, dpi);
  HGDIOBJ kept = SelectObject(screen, font);
  TEXTMETRICA metrics;
  GetTextMetricsA(screen, &metrics);
  printf("  font: %s, %ld px high, at %d dpi\n",
         points == "double-byte" ? "the double-byte font"
         : face.empty()          ? "the message font"
                                 : face.c_str(),
         metrics.tmHeight, dpi);
  int checked = 0;
  for (HWND c : Children(current)) {
    if (GetParent(c) != current || !IsWindowVisible(c)) continue;
    const LONG style = GetWindowLongA(c, GWL_STYLE);
    SIZE room;
    UINT flags;
    if (!TextRoom(c, style, dpi, &room, &flags)) continue;
    RECT box;
    GetWindowRect(c, &box);
    MapWindowPoints(nullptr, current, (POINT*)&box, 2);
    const int id = GetDlgCtrlID(c);
    if (box.left < 0 || box.top < 0 || box.right > area.right || box.bottom > area.bottom)
      Fail("control %d lies at (%ld, %ld)-(%ld, %ld), outside the window's client area %ldx%ld", id, box.left, box.top,
           box.right, box.bottom, area.right, area.bottom);
    const std::string text = WindowText(c);
    if (text.empty()) continue;
    RECT need = {0, 0, room.cx, 0};
    DrawTextA(screen, text.c_str(), -1, &need, flags);
    printf("  control %d \"%s\": text %ldx%ld, room %ldx%ld\n", id, Escape(text).c_str(), need.right, need.bottom,
           room.cx, room.cy);
    if (need.right > room.cx || need.bottom > room.cy)
      Fail("the text of control %d needs %ldx%ld pixels and has %ldx%ld: it is clipped", id, need.right, need.bottom,
           room.cx, room.cy);
    checked++;
  }
  DeleteObject(SelectObject(screen, kept));
  ReleaseDC(nullptr, screen);
  if (!checked) Fail("the window shows no text to check");
}

void ExpectLayout(const std::string& wanted) {
  RequireCurrent();
  const LONG style = GetWindowLongW(current, GWL_EXSTYLE);
  printf("  extended style: %08lx\n", (unsigned long)style);
  const bool mirrored = (style & WS_EX_LAYOUTRTL) != 0, reading = (style & WS_EX_RTLREADING) != 0;
  if (wanted == "rtl" ? !mirrored : wanted == "rtl-reading" ? !reading : (mirrored || reading))
    Fail("the window's extended style %08lx is not %s", (unsigned long)style, wanted.c_str());
}

void WaitFile(const std::string& args) {
  std::string path, limit;
  SplitFirst(args, &path, &limit);
  DWORD timeout = Limit(Number(limit, kDefaultTimeout)), started = GetTickCount();
  while (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    if (GetTickCount() - started > timeout) Fail("no file %s within %lu ms", path.c_str(), timeout);
    Sleep(kPoll);
  }
  Sleep(200);  // let its writer finish
}

// ---- PNG -----------------------------------------------------------------------

// A PNG file of 0x00RRGGBB pixels: 8-bit RGB, its image data a zlib stream
// of stored (uncompressed) deflate blocks, which every reader takes.
void Put32(std::string& out, DWORD v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += (char)(v >> shift);
}

DWORD Crc32(const std::string& data, size_t from) {
  DWORD crc = 0xFFFFFFFF;
  for (size_t i = from; i < data.size(); i++) {
    crc ^= (BYTE)data[i];
    for (int k = 0; k < 8; k++) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
  }
  return ~crc;
}

void PutChunk(std::string& out, const char* type, const std::string& body) {
  Put32(out, (DWORD)body.size());
  size_t start = out.size();
  out += type;
  out += body;
  Put32(out, Crc32(out, start));
}

void WritePng(const std::string& path, const std::vector<DWORD>& pixels, int width, int height) {
  std::string raw;
  for (int y = 0; y < height; y++) {
    raw += '\0';  // no filter
    for (int x = 0; x < width; x++) {
      DWORD p = pixels[(size_t)y * width + x];
      raw += (char)(p >> 16), raw += (char)(p >> 8), raw += (char)p;
    }
  }
  std::string data = "\x78\x01";
  for (size_t at = 0; at < raw.size() || at == 0;) {
    size_t n = std::min<size_t>(65535, raw.size() - at);
    data += (char)(at + n == raw.size() ? 1 : 0);
    data += (char)(n & 0xFF), data += (char)(n >> 8), data += (char)(~n & 0xFF), data += (char)((~n >> 8) & 0xFF);
    data.append(raw, at, n);
    at += n;
    if (at == raw.size()) break;
  }
  DWORD a = 1, b = 0;
  for (char c : raw) a = (a + (BYTE)c) % 65521, b = (b + a) % 65521;
  Put32(data, b << 16 | a);
  std::string header;
  Put32(header, (DWORD)width);
  Put32(header, (DWORD)height);
  header += "\x08\x02";  // 8 bits, RGB
  header += std::string(3, '\0');
  std::string out = "\x89PNG\r\n\x1a\n";
  PutChunk(out, "IHDR", header);
  PutChunk(out, "IDAT", data);
  PutChunk(out, "IEND", "");
  FILE* f = fopen(path.c_str(), "wb");
  if (!f || fwrite(out.data(), 1, out.size(), f) != out.size()) Fail("cannot write %s", path.c_str());
  fclose(f);
}

void Screenshot(const std::string& args) {
  std::string which, path;
  SplitFirst(args, &which, &path);
  HWND w = which == "current" ? (RequireCurrent(), current) : MainDialog();
  if (which == "meter") w = GetDlgItem(w, kMeterId);
  RECT at;
  GetWindowRect(w, &at);
  WritePng(path, ScreenPixels(at), at.right - at.left, at.bottom - at.top);
  printf("  screenshot: %s\n", path.c_str());
}

// ---- Disks ---------------------------------------------------------------------

// Wine's mount manager defines a drive letter over a host folder the way its
// configuration tool does: it repoints the prefix's dosdevices link and
// reads the volume's label afresh from the folder's .windows-label (a label
// read once is kept otherwise, so repointing the link alone would look to
// the program as if the old disk were still in the drive).
struct WineUnixDrive {
  ULONG size;
  ULONG type;
  ULONG fsType;
  DWORD serial;
  ULONGLONG unixDevice;
  WCHAR letter;
  USHORT mountPointOffset;  // a NUL-terminated host path follows the record
  USHORT deviceOffset;
  USHORT labelOffset;
};
const DWORD kDefineUnixDrive = CTL_CODE(0x6D, 32, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);

// Puts the host folder in the removable drive A: (a folder that does not
// exist: no disk).
void InsertDisk(const std::string& folder) {
  std::vector<char> request(sizeof(WineUnixDrive) + folder.size() + 1, 0);
  WineUnixDrive* drive = (WineUnixDrive*)request.data();
  drive->size = (ULONG)request.size();
  drive->type = DRIVE_REMOVABLE;
  drive->letter = L'a';
  drive->mountPointOffset = sizeof(WineUnixDrive);
  memcpy(request.data() + sizeof(WineUnixDrive), folder.c_str(), folder.size());
  HANDLE manager = CreateFileW(L"\\\\.\\MountPointManager", GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (manager == INVALID_HANDLE_VALUE) Fail("cannot open the mount manager: error %lu", GetLastError());
  DWORD returned = 0;
  BOOL done =
      DeviceIoControl(manager, kDefineUnixDrive, request.data(), (DWORD)request.size(), nullptr, 0, &returned, nullptr);
  DWORD error = GetLastError();
  CloseHandle(manager);
  if (!done) Fail("cannot put %s in drive A: error %lu", folder.c_str(), error);
  printf("  disk inserted: %s\n", folder.c_str());
}

// The disk a prompt asks for ("Please insert disk N in drive X:."), or 0.
int DiskAskedFor(HWND dialog) {
  for (const std::string& s : StaticTexts(dialog)) {
    int disk = 0;
    char drive = 0, end = 0;
    if (sscanf(s.c_str(), "Please insert disk %d in drive %c:%c", &disk, &drive, &end) == 3 && end == '.') return disk;
  }
  return 0;
}

void InsertDisks(const std::string& pattern, const std::string& text) {
  for (;;) {
    DWORD started = GetTickCount();
    HWND w = nullptr;
    while (!(w = FindActiveDialog()) || (!ShowsText(w, text) && !DiskAskedFor(w))) {
      if (TargetEnded()) return;  // what it left is for the next commands to check
      if (GetTickCount() - started > Limit(kDefaultTimeout)) {
        for (HWND t : TopWindows()) PrintWindow(t);
        Fail("neither a disk prompt nor \"%s\"", Escape(text).c_str());
      }
      Sleep(kPoll);
    }
    Sleep(200);  // let it finish painting and setting its texts
    if (!IsWindow(w) || !IsWindowEnabled(w)) continue;
    current = w;
    PrintWindow(w);
    if (ShowsText(w, text)) return;
    char folder[1024];
    snprintf(folder, sizeof folder, pattern.c_str(), DiskAskedFor(w));
    InsertDisk(folder);
    Press("OK");
  }
}

void Run(const std::string& line) {
  std::string command, rest, id, text;
  SplitFirst(line, &command, &rest);
  if (command == "start")
    Start(rest);
  else if (command == "wait-box")
    WaitBox(rest);
  else if (command == "expect-code-page")
    ExpectCodePage(rest);
  else if (command == "wait-text")
    text = Unescape(rest), WaitForDialog(Limit(kDefaultTimeout), &text);
  else if (command == "expect-title")
    ExpectTitle(Unescape(rest));
  else if (command == "expect-text")
    ExpectText(Unescape(rest), true);
  else if (command == "expect-no-text")
    ExpectText(Unescape(rest), false);
  else if (command == "expect-buttons")
    ExpectButtons(rest);
  else if (command == "expect-icon")
    ExpectIcon(rest);
  else if (command == "expect-field")
    SplitFirst(rest, &id, &text), ExpectField(id, Unescape(text));
  else if (command == "set-field")
    SplitFirst(rest, &id, &text), SetField(id, Unescape(text));
  else if (command == "start-utf8")
    StartUtf8(rest);
  else if (command == "set-env-utf8")
    SplitFirst(rest, &id, &text), SetEnvironmentVariableW(FromPercentUtf8(id).c_str(), FromPercentUtf8(text).c_str());
  else if (command == "set-field-utf8")
    SplitFirst(rest, &id, &text), SetFieldUtf8(id, text);
  else if (command == "expect-text-utf8")
    ExpectTextUtf8(rest);
  else if (command == "expect-field-utf8")
    SplitFirst(rest, &id, &text), ExpectFieldUtf8(id, text);
  else if (command == "browse-to-utf8")
    BrowseToUtf8(rest);
  else if (command == "press")
    Press(Unescape(rest));
  else if (command == "expect-file")
    SplitFirst(rest, &id, &text), ExpectFile(Unescape(id), Unescape(text));
  else if (command == "expect-same-file")
    SplitFirst(rest, &id, &text), ExpectSameFile(Unescape(id), Unescape(text));
  else if (command == "expect-no-file")
    ExpectNoFile(Unescape(rest));
  else if (command == "expect-zeros")
    SplitFirst(rest, &id, &text), ExpectZeros(Unescape(id), text);
  else if (command == "expect-entries")
    SplitFirst(rest, &id, &text), ExpectEntries(Unescape(id), text);
  else if (command == "expect-size")
    SplitFirst(rest, &id, &text), ExpectSize(Unescape(id), text);
  else if (command == "expect-exit")
    ExpectExit(rest);
  else if (command == "expect-no-window")
    ExpectNoWindow(rest);
  else if (command == "expect-silent")
    ExpectSilent(rest);
  else if (command == "expect-gone")
    ExpectGone(rest);
  else if (command == "watch")
    Watch(rest);
  else if (command == "close-if-running")
    CloseIfRunning(rest);
  else if (command == "insert-disk")
    InsertDisk(rest);
  else if (command == "insert-disks")
    SplitFirst(rest, &id, &text), InsertDisks(id, Unescape(text));
  else if (command == "set-timeout")
    kDefaultTimeout = Number(rest, kDefaultTimeout);
  else if (command == "sleep")
    Sleep(Number(rest, 0));
  else if (command == "dump")
    Dump();
  else if (command == "hold-shift")
    HoldShift(true);
  else if (command == "release-shift")
    HoldShift(false);
  else if (command == "click")
    Click(Unescape(rest));
  else if (command == "wait-meter")
    WaitMeter(rest);
  else if (command == "wait-progress")
    WaitProgress(rest);
  else if (command == "resume")
    Resume();
  else if (command == "type")
    Type(Unescape(rest));
  else if (command == "expect-shown")
    SplitFirst(rest, &id, &text), ExpectShown(id, text);
  else if (command == "expect-meter")
    ExpectMeter(rest);
  else if (command == "trace-press")
    TracePress(rest);
  else if (command == "expect-traced")
    ExpectTraced(Unescape(rest));
  else if (command == "reg-set")
    RegSet(rest);
  else if (command == "reg-value")
    RegValue(rest);
  else if (command == "remove-file")
    DeleteFileA(Unescape(rest).c_str());
  else if (command == "wait-file")
    WaitFile(Unescape(rest));
  else if (command == "expect-version")
    ExpectVersion(rest);
  else if (command == "set-dpi")
    SetDpi(rest);
  else if (command == "expect-layout")
    ExpectLayout(rest);
  else if (command == "expect-unclipped")
    ExpectUnclipped(rest);
  else if (command == "screenshot")
    Screenshot(rest);
  else
    Fail("unknown command %s", command.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IONBF, 0);
  // Window rectangles and screen pixels in the screen's own pixels, whatever
  // DPI the program under test draws at.
  SetProcessDPIAware();
  if (argc != 2) {
    fprintf(stderr, "usage: sorvex-driver SCRIPT\n");
    return 2;
  }
  FILE* script = fopen(argv[1], "rb");
  if (!script) {
    fprintf(stderr, "sorvex-driver: cannot open %s\n", argv[1]);
    return 2;
  }
  char buffer[4096];
  DWORD begun = GetTickCount();
  while (fgets(buffer, sizeof buffer, script)) {
    lineNumber++;
    std::string line = buffer;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    lineText = line.substr(first);
    printf("> %s  [%lu ms]\n", lineText.c_str(), GetTickCount() - begun);
    Run(lineText);
  }
  fclose(script);
  lineText = "(end of script)";
  if (target.hProcess && !TargetEnded()) Fail("the program still runs at the end of the script");
  EndTarget();
  printf("PASS\n");
  return 0;
}

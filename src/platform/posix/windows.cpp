// Native windows: dialogs built from their in-memory templates, their
// controls (texts, styles, positions, check state), window classes with their
// procedures, timers on a clock that the tests move, a scripted message queue,
// and a log of what was done to the windows.
//
// A modal dialog runs a loop of its own: whenever it has nothing else to do it
// takes the next of the user's steps; posted messages come next; when both are
// used up the user closes it (the command IDCANCEL). Windows are never freed
// before the layer is reset, so a test can still read a dialog's controls after
// it has ended; a destroyed window is no longer found by the calls.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <time.h>

#include <deque>
#include <map>
#include <memory>

#include "platform/posix/posix_internal.h"

namespace {

enum {
  FIRST_HANDLE = 0x10000,  // above the made-up handles that tests use
  HANDLE_STEP = 4,
  SCREEN_WIDTH = 1024,
  SCREEN_HEIGHT = 768,
  BASE_X = 6,  // dialog base units of an 8-point font, in pixels
  BASE_Y = 13,
  EDIT_DEFAULT_LIMIT = 30000,
  ATOM_BUTTON = 0x80,
  ATOM_EDIT = 0x81,
  ATOM_STATIC = 0x82,
};

struct WindowClass {
  WNDPROC proc;
  int extraBytes;
};

struct Window {
  HWND handle;
  HWND parent;  // a control's dialog, or a pop-up's owner
  bool popup;
  int id;
  std::string className;
  std::string text;
  DWORD style;
  RECT rect;  // on the screen
  bool visible;
  bool enabled = true;
  bool destroyed = false;
  bool invalid = false;
  UINT check = BST_UNCHECKED;
  int limit = EDIT_DEFAULT_LIMIT;
  int defaultId = 0;
  WNDPROC proc = nullptr;
  DLGPROC dialogProc = nullptr;
  std::vector<BYTE> words;
  bool ended = false;
  INT_PTR result = 0;
};

struct Timer {
  HWND window;
  UINT_PTR id;
  UINT period;
  uint64_t since;  // the clock when it was started or last fired
};

struct Ui {
  std::deque<MSG> queue;
  std::map<HWND, HWND> parents;  // of made-up handles
  std::vector<std::string> log;
  std::vector<PosixGdiText> gdiTexts;
  bool keepLog = true;  // PosixKeepWindowLog
  std::function<INT_PTR(const void*, DLGPROC)> dialogHook;
  std::function<void(HWND, INT_PTR)> dialogEndHook;
  std::map<std::string, WindowClass> classes;  // kept across resets, as for a process
  std::vector<std::unique_ptr<Window>> windows;
  std::deque<std::pair<PosixUserStep, int>> steps;  // with the control it waits for
  std::vector<Timer> timers;
  uint64_t clock = 0;
  UINT idleStep = 0;
  UINT workStep = 0;       // PosixSetWorkStep
  bool hostClock = false;  // PosixUseHostClock
  size_t clockReads = 0;   // GetTickCount calls
  size_t peeks = 0;        // PeekMessageA calls
  std::map<int, bool> keysDown;
  std::map<std::string, std::string> registry;
  std::vector<std::string> started;
  UINT execResult = 33;
  int dotsPerInch = 96;  // PosixSetScreenDpi
};

Ui& U() {
  static Ui ui;
  return ui;
}

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* format, ...) {
  if (!U().keepLog) return;
  char line[640];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  U().log.push_back(line);
}

Window* Find(HWND handle) {
  if (!handle) return nullptr;
  uintptr_t at = (uintptr_t)handle;
  if (at < FIRST_HANDLE || (at - FIRST_HANDLE) % HANDLE_STEP) return nullptr;
  size_t index = (at - FIRST_HANDLE) / HANDLE_STEP;
  if (index >= U().windows.size()) return nullptr;
  Window* w = U().windows[index].get();
  return w->destroyed ? nullptr : w;
}

// How the log names a window: a control by its id, a dialog as "dialog", any
// other handle by its value.
std::string Name(HWND handle) {
  char name[32];
  Window* w = Find(handle);
  if (w && !w->popup)
    snprintf(name, sizeof name, "%d", w->id);
  else if (w)
    snprintf(name, sizeof name, "dialog");
  else
    snprintf(name, sizeof name, "%p", (void*)handle);
  return name;
}

Window* NewWindow(HWND parent, bool popup) {
  Ui& u = U();
  auto w = std::make_unique<Window>();
  w->handle = (HWND)(uintptr_t)(FIRST_HANDLE + u.windows.size() * HANDLE_STEP);
  w->parent = parent;
  w->popup = popup;
  u.windows.push_back(std::move(w));
  return u.windows.back().get();
}

Window* Control(HWND dialog, int id) {
  if (!Find(dialog)) return nullptr;
  for (auto& w : U().windows)
    if (!w->destroyed && !w->popup && w->parent == dialog && w->id == id) return w.get();
  return nullptr;
}

// A dialog and its controls go.
void DestroyDialog(HWND dialog) {
  for (auto& w : U().windows)
    if (w->handle == dialog || (!w->popup && w->parent == dialog)) w->destroyed = true;
}

// ---- Reading a dialog template ----------------------------------------------

struct TemplateReader {
  const BYTE* at;
  WORD Word() {
    WORD v = (WORD)(at[0] | at[1] << 8);
    at += 2;
    return v;
  }
  DWORD Dword() {
    DWORD low = Word();
    return low | (DWORD)Word() << 16;
  }
  // A string of UTF-16 characters (the templates hold ANSI ones) or, after
  // 0xFFFF, an ordinal: "#n".
  std::string StringOrOrdinal() {
    WORD first = Word();
    if (first == 0xFFFF) return "#" + std::to_string(Word());
    std::string s;
    for (WORD c = first; c; c = Word()) s += (char)c;
    return s;
  }
  void AlignDword(const BYTE* start) {
    while ((at - start) % 4) at++;
  }
};

RECT ToPixels(RECT dialogUnits, LONG left, LONG top) {
  RECT r;
  r.left = left + dialogUnits.left * BASE_X / 4;
  r.top = top + dialogUnits.top * BASE_Y / 8;
  r.right = r.left + dialogUnits.right * BASE_X / 4;
  r.bottom = r.top + dialogUnits.bottom * BASE_Y / 8;
  return r;
}

std::string ClassOf(const std::string& name) {
  if (name == "#" + std::to_string(ATOM_BUTTON)) return "BUTTON";
  if (name == "#" + std::to_string(ATOM_EDIT)) return "EDIT";
  if (name == "#" + std::to_string(ATOM_STATIC)) return "STATIC";
  return name;
}

// Creates the dialog and its controls as the dialog manager does, up to
// WM_INITDIALOG; null when the template names a class nobody registered.
Window* CreateDialogFromTemplate(const void* dialogTemplate, HWND owner, DLGPROC proc) {
  const BYTE* start = (const BYTE*)dialogTemplate;
  TemplateReader t{start};
  DWORD style = t.Dword();
  t.Dword();  // extended style
  int count = t.Word();
  RECT units;
  units.left = (int16_t)t.Word();
  units.top = (int16_t)t.Word();
  units.right = (int16_t)t.Word();
  units.bottom = (int16_t)t.Word();
  t.StringOrOrdinal();  // menu
  t.StringOrOrdinal();  // class
  std::string title = t.StringOrOrdinal();
  if (style & DS_SETFONT) {
    t.Word();
    t.StringOrOrdinal();
  }
  Window* dialog = NewWindow(owner, true);
  dialog->className = "#32770";
  dialog->text = title;
  dialog->style = style;
  dialog->rect = ToPixels(units, 0, 0);
  dialog->visible = (style & WS_VISIBLE) != 0;
  dialog->dialogProc = proc;
  // The dialog manager gives the dialog its font before the controls exist.
  if (style & DS_SETFONT) proc(dialog->handle, WM_SETFONT, 0, FALSE);
  for (int i = 0; i < count; i++) {
    t.AlignDword(start);
    DWORD itemStyle = t.Dword();
    t.Dword();
    RECT itemUnits;
    itemUnits.left = (int16_t)t.Word();
    itemUnits.top = (int16_t)t.Word();
    itemUnits.right = (int16_t)t.Word();
    itemUnits.bottom = (int16_t)t.Word();
    int id = t.Word();
    std::string className = ClassOf(t.StringOrOrdinal());
    std::string text = t.StringOrOrdinal();
    WORD extra = t.Word();
    t.at += extra;
    Window* control = NewWindow(dialog->handle, false);
    control->id = id;
    control->className = className;
    control->text = text;
    control->style = itemStyle;
    control->rect = ToPixels(itemUnits, dialog->rect.left, dialog->rect.top);
    control->visible = (itemStyle & WS_VISIBLE) != 0;
    control->enabled = (itemStyle & WS_DISABLED) == 0;
    bool builtIn = className == "BUTTON" || className == "EDIT" || className == "STATIC";
    if (!builtIn) {
      auto found = U().classes.find(className);
      if (found == U().classes.end()) {
        DestroyDialog(dialog->handle);  // it cannot be made: what was made of it goes again
        return nullptr;
      }
      control->proc = found->second.proc;
      control->words.assign((size_t)found->second.extraBytes, 0);
      control->proc(control->handle, WM_CREATE, 0, 0);
    }
  }
  return dialog;
}

// What a built-in control does with a message sent to it.
LRESULT ControlMessage(Window* w, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SETTEXT:
      w->text = (const char*)lParam;
      return TRUE;
    case WM_GETTEXTLENGTH:
      return (LRESULT)w->text.size();
    case WM_GETTEXT: {
      if (wParam == 0) return 0;
      size_t n = std::min(w->text.size(), (size_t)wParam - 1);
      memcpy((char*)lParam, w->text.data(), n);
      ((char*)lParam)[n] = 0;
      return (LRESULT)n;
    }
    case EM_LIMITTEXT:
      w->limit = wParam ? (int)wParam : EDIT_DEFAULT_LIMIT;
      return 0;
    case BM_SETCHECK:
      w->check = (UINT)wParam;
      return 0;
    case BM_GETCHECK:
      return w->check;
    case BM_SETSTYLE:
      w->style = (w->style & ~0xFFFFu) | (DWORD)(wParam & 0xFFFF);
      return 0;
    case DM_SETDEFID:
      w->defaultId = (int)wParam;
      return 0;
  }
  return 0;
}

// Sends to a window of the layer: its procedure, or the built-in behaviour.
LRESULT Deliver(Window* w, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (w->proc) return w->proc(w->handle, msg, wParam, lParam);
  if (w->dialogProc) {
    INT_PTR handled = w->dialogProc(w->handle, msg, wParam, lParam);
    if (handled) return handled;
  }
  return ControlMessage(w, msg, wParam, lParam);
}

// Timers fire on the layer's clock, which moves only when the program is idle:
// by idleStep each time it finds its queue empty, and while a box is up.
bool DueTimer(MSG* msg) {
  Ui& u = U();
  for (Timer& t : u.timers) {
    if (u.clock - t.since >= t.period) {
      t.since = u.clock;
      *msg = MSG{};
      msg->hwnd = t.window;
      msg->message = WM_TIMER;
      msg->wParam = t.id;
      return true;
    }
  }
  return false;
}

bool HasTimers() { return U().idleStep && !U().timers.empty(); }

}  // namespace

// ---- Test controls ---------------------------------------------------------------

namespace {
void Post(HWND window, UINT message, WPARAM w, LPARAM l) {
  MSG m = {};
  m.hwnd = window;
  m.message = message;
  m.wParam = w;
  m.lParam = l;
  U().queue.push_back(m);
}
}  // namespace

void PosixPostMessage(HWND window, UINT message, WPARAM w, LPARAM l) { Post(window, message, w, l); }
void PosixSetParent(HWND child, HWND parent) { U().parents[child] = parent; }
const std::vector<std::string>& PosixWindowLog() { return U().log; }
const std::vector<PosixGdiText>& PosixGdiTexts() { return U().gdiTexts; }
void PosixKeepWindowLog(bool keep) { U().keepLog = keep; }
void PosixResetWindows() {
  Ui& u = U();
  u.queue.clear();
  u.parents.clear();
  u.log.clear();
  u.gdiTexts.clear();
}
void PosixResetUi() {
  PosixResetWindows();
  Ui& u = U();
  u.dialogHook = nullptr;
  u.dialogEndHook = nullptr;
  u.windows.clear();
  u.steps.clear();
  u.timers.clear();
  u.clock = 0;
  u.idleStep = 0;
  u.workStep = 0;
  u.hostClock = false;
  u.clockReads = 0;
  u.peeks = 0;
  u.keysDown.clear();
  u.registry.clear();
  u.started.clear();
  u.execResult = 33;
  u.keepLog = true;
  u.dotsPerInch = 96;
}
void PosixSetScreenDpi(int dotsPerInch) { U().dotsPerInch = dotsPerInch; }
void PosixSetDialogHook(std::function<INT_PTR(const void*, DLGPROC)> hook) { U().dialogHook = std::move(hook); }
void PosixSetDialogEndHook(std::function<void(HWND, INT_PTR)> hook) { U().dialogEndHook = std::move(hook); }
void PosixAddUserStep(PosixUserStep step, int waitsFor) { U().steps.emplace_back(std::move(step), waitsFor); }
size_t PosixUserStepsLeft() { return U().steps.size(); }

PosixUserStep PosixType(int id, const std::string& text) {
  return [id, text](HWND dialog) {
    Window* w = Control(dialog, id);
    if (!w || !w->enabled || !w->visible) {
      Log("cannot type into %d", id);
      return;
    }
    // Typing stops at the field's limit.
    w->text = text.substr(0, (size_t)w->limit);
  };
}

PosixUserStep PosixClick(int id) {
  return [id](HWND dialog) {
    Window* w = Control(dialog, id);
    if (!w || !w->enabled || !w->visible) {
      Log("cannot click %d", id);
      return;
    }
    if (w->className == "BUTTON" && (w->style & 0xF) == BS_AUTOCHECKBOX) w->check = !w->check;
    SendMessageA(dialog, WM_COMMAND, (WPARAM)id, (LPARAM)w->handle);
  };
}

void PosixSetIdleStep(UINT milliseconds) { U().idleStep = milliseconds; }
void PosixSetWorkStep(UINT milliseconds) { U().workStep = milliseconds; }
void PosixSetClock(uint64_t milliseconds) { U().clock = milliseconds; }
void PosixUseHostClock() { U().hostClock = true; }
size_t PosixPeekCount() { return U().peeks; }
size_t PosixClockReads() { return U().clockReads; }
void PosixSetKeyDown(int key, bool down) { U().keysDown[key] = down; }
void PosixSetRegistryValue(const std::string& subKey, const char* value) {
  if (value)
    U().registry[subKey] = value;
  else
    U().registry.erase(subKey);
}
const std::vector<std::string>& PosixStartedCommands() { return U().started; }
void PosixSetExecResult(UINT result) { U().execResult = result; }
RECT PosixWindowRect(HWND window) {
  Window* w = Find(window);
  return w ? w->rect : RECT{};
}
DWORD PosixWindowStyle(HWND window) {
  Window* w = Find(window);
  return w ? w->style : 0;
}
int PosixDefaultId(HWND dialog) {
  Window* w = Find(dialog);
  return w ? w->defaultId : 0;
}
std::string PosixControlText(HWND dialog, int id) {
  for (auto& w : U().windows)
    if (!w->popup && w->parent == dialog && w->id == id && !w->destroyed) return w->text;
  return "";
}
bool PosixTimerRunning(HWND window, UINT_PTR id) {
  for (const Timer& t : U().timers)
    if (t.window == window && t.id == id) return true;
  return false;
}

// A message box is a pop-up owned by its owner while it is up; the program's
// timers go on firing meanwhile, as the box's own loop dispatches them.
void PosixBoxOpens(HWND owner) {
  Window* box = NewWindow(owner, true);
  box->className = "#32770";
  box->visible = true;
  if (!HasTimers()) return;
  U().clock += U().idleStep;
  MSG msg;
  while (DueTimer(&msg)) DispatchMessageA(&msg);
}

void PosixBoxCloses() {
  for (auto it = U().windows.rbegin(); it != U().windows.rend(); ++it)
    if ((*it)->popup && (*it)->className == "#32770" && !(*it)->dialogProc && !(*it)->destroyed) {
      (*it)->destroyed = true;
      return;
    }
}

// ---- The message queue ---------------------------------------------------------

BOOL PostMessageA(HWND window, UINT message, WPARAM w, LPARAM l) {
  Log("post %s 0x%x %lu %ld", Name(window).c_str(), message, (unsigned long)w, (long)l);
  Post(window, message, w, l);
  return TRUE;
}

BOOL PeekMessageA(LPMSG msg, HWND, UINT, UINT, UINT remove) {
  Ui& u = U();
  ++u.peeks;
  if (u.queue.empty()) {
    if (!HasTimers()) return FALSE;
    if (DueTimer(msg)) return TRUE;
    u.clock += u.idleStep;
    return FALSE;
  }
  *msg = u.queue.front();
  if (remove & PM_REMOVE) u.queue.pop_front();
  return TRUE;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessageA(const MSG* msg) {
  Log("dispatch 0x%04x", msg->message);
  Window* w = Find(msg->hwnd);
  return w ? Deliver(w, msg->message, msg->wParam, msg->lParam) : 0;
}

HCURSOR SetCursor(HCURSOR cursor) {
  Log("cursor %p", (void*)cursor);
  return nullptr;
}

DWORD GetTickCount() {
  Ui& u = U();
  ++u.clockReads;
  if (u.hostClock) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (DWORD)((uint64_t)t.tv_sec * 1000 + (uint64_t)t.tv_nsec / 1000000);
  }
  DWORD now = (DWORD)u.clock;
  u.clock += u.workStep;
  return now;
}

HCURSOR LoadCursorA(HINSTANCE, LPCSTR name) { return (HCURSOR)name; }

// ---- Windows ---------------------------------------------------------------------

HWND GetParent(HWND window) {
  if (Window* w = Find(window)) return w->popup ? nullptr : w->parent;
  auto it = U().parents.find(window);
  return it == U().parents.end() ? nullptr : it->second;
}

HWND GetDlgItem(HWND dialog, int id) {
  Window* w = Control(dialog, id);
  return w ? w->handle : nullptr;
}

LRESULT SendMessageA(HWND window, UINT msg, WPARAM w, LPARAM l) {
  Log("send %s 0x%x %lu %ld", Name(window).c_str(), msg, (unsigned long)w, (long)l);
  Window* target = Find(window);
  return target ? Deliver(target, msg, w, l) : 0;
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT msg, WPARAM w, LPARAM l) {
  Log("send %d 0x%x %lu %ld", id, msg, (unsigned long)w, (long)l);
  Window* target = Control(dialog, id);
  return target ? Deliver(target, msg, w, l) : 0;
}

LRESULT DefWindowProcA(HWND, UINT, WPARAM, LPARAM) { return 0; }

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
  Log("text %d %s", id, text);
  Window* w = Control(dialog, id);
  if (w) w->text = text;
  return w != nullptr;
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR text, int size) {
  Window* w = Control(dialog, id);
  if (!w) {
    if (size > 0) text[0] = 0;
    return 0;
  }
  return (UINT)ControlMessage(w, WM_GETTEXT, (WPARAM)size, (LPARAM)text);
}

BOOL SetWindowTextA(HWND window, LPCSTR text) {
  Log("caption %s %s", Name(window).c_str(), text);
  Window* w = Find(window);
  if (w) w->text = text;
  return w != nullptr;
}

int GetWindowTextA(HWND window, LPSTR text, int size) {
  Window* w = Find(window);
  if (!w) {
    if (size > 0) text[0] = 0;
    return 0;
  }
  return (int)ControlMessage(w, WM_GETTEXT, (WPARAM)size, (LPARAM)text);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  Log("check %d %u", id, check);
  Window* w = Control(dialog, id);
  if (w) w->check = check;
  return w != nullptr;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  Window* w = Control(dialog, id);
  return w ? w->check : 0;
}

BOOL DestroyWindow(HWND window) {
  Window* w = Find(window);
  if (!w) return FALSE;
  Log("destroy %s", Name(window).c_str());
  w->destroyed = true;
  return TRUE;
}

BOOL ShowWindow(HWND window, int show) {
  Window* w = Find(window);
  Log("show %s %d", Name(window).c_str(), show);
  if (!w) return FALSE;
  bool was = w->visible;
  w->visible = show != SW_HIDE;
  return was;
}

BOOL IsWindowVisible(HWND window) {
  Window* w = Find(window);
  return w && w->visible;
}

BOOL EnableWindow(HWND window, BOOL enable) {
  Window* w = Find(window);
  Log("enable %s %d", Name(window).c_str(), enable);
  if (!w) return FALSE;
  bool wasDisabled = !w->enabled;
  w->enabled = enable != 0;
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND window) {
  Window* w = Find(window);
  return w && w->enabled;
}

BOOL InvalidateRect(HWND window, const RECT*, BOOL erase) {
  Log("invalidate %s %d", Name(window).c_str(), erase);
  Window* w = Find(window);
  if (w) w->invalid = true;
  return TRUE;
}

BOOL UpdateWindow(HWND window) {
  Log("update %s", Name(window).c_str());
  Window* w = Find(window);
  if (w && w->invalid && w->visible) {
    w->invalid = false;
    Deliver(w, WM_PAINT, 0, 0);
  }
  return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
  Window* w = Find(window);
  if (!w) return FALSE;
  *rect = w->rect;
  return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
  Window* w = Find(window);
  if (!w) return FALSE;
  *rect = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  return TRUE;
}

BOOL SetWindowPos(HWND window, HWND, int x, int y, int cx, int cy, UINT flags) {
  Log("move %s %d %d", Name(window).c_str(), x, y);
  Window* w = Find(window);
  if (!w) return FALSE;
  // A control's position is in its dialog's client area; the layer keeps
  // every rectangle on the screen.
  Window* parent = w->popup ? nullptr : Find(w->parent);
  if (flags & SWP_NOMOVE) {
    x = w->rect.left;
    y = w->rect.top;
  } else if (parent) {
    x += parent->rect.left;
    y += parent->rect.top;
  }
  LONG width = (flags & SWP_NOSIZE) ? w->rect.right - w->rect.left : cx;
  LONG height = (flags & SWP_NOSIZE) ? w->rect.bottom - w->rect.top : cy;
  LONG dx = x - w->rect.left, dy = y - w->rect.top;
  w->rect = RECT{x, y, x + width, y + height};
  for (auto& c : U().windows)
    if (!c->popup && c->parent == window)
      c->rect = RECT{c->rect.left + dx, c->rect.top + dy, c->rect.right + dx, c->rect.bottom + dy};
  return TRUE;
}

// Screen and client coordinates: only from the screen to a window.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
  Window* w = Find(to);
  if (from || !w) return 0;
  for (UINT i = 0; i < count; i++) {
    points[i].x -= w->rect.left;
    points[i].y -= w->rect.top;
  }
  return 1;
}

int GetSystemMetrics(int index) {
  if (index == SM_CXSCREEN) return SCREEN_WIDTH;
  if (index == SM_CYSCREEN) return SCREEN_HEIGHT;
  return 0;
}

BOOL SetForegroundWindow(HWND window) {
  Log("foreground %s", Name(window).c_str());
  return TRUE;
}

HWND SetActiveWindow(HWND window) {
  Log("active %s", Name(window).c_str());
  return nullptr;
}

// The last pop-up owned by the window that is still up, or the window itself.
HWND GetLastActivePopup(HWND window) {
  HWND last = window;
  for (auto& w : U().windows)
    if (w->popup && !w->destroyed && w->parent == window) last = w->handle;
  return last;
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT period, TIMERPROC) {
  if (PosixFault(PosixCall::Timer, nullptr)) return 0;
  Log("timer %s %lu %u", Name(window).c_str(), (unsigned long)id, period);
  KillTimer(window, id);
  U().timers.push_back(Timer{window, id, period, U().clock});
  return id;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
  auto& timers = U().timers;
  for (auto it = timers.begin(); it != timers.end(); ++it)
    if (it->window == window && it->id == id) {
      Log("kill timer %s %lu", Name(window).c_str(), (unsigned long)id);
      timers.erase(it);
      return TRUE;
    }
  return FALSE;
}

WORD GetWindowWord(HWND window, int offset) {
  Window* w = Find(window);
  if (!w || offset < 0 || (size_t)offset + 2 > w->words.size()) return 0;
  return (WORD)(w->words[(size_t)offset] | w->words[(size_t)offset + 1] << 8);
}

WORD SetWindowWord(HWND window, int offset, WORD value) {
  Window* w = Find(window);
  if (!w || offset < 0 || (size_t)offset + 2 > w->words.size()) return 0;
  WORD old = GetWindowWord(window, offset);
  w->words[(size_t)offset] = (BYTE)value;
  w->words[(size_t)offset + 1] = (BYTE)(value >> 8);
  return old;
}

WORD RegisterClassA(const WNDCLASSA* windowClass) {
  U().classes[windowClass->lpszClassName] = WindowClass{windowClass->lpfnWndProc, windowClass->cbWndExtra};
  return 1;
}

// ---- Modal dialogs ---------------------------------------------------------------

INT_PTR DialogBoxIndirectParamA(HINSTANCE, const void* dialogTemplate, HWND owner, DLGPROC proc, LPARAM param) {
  Ui& u = U();
  if (u.dialogHook) return u.dialogHook(dialogTemplate, proc);
  Window* dialog = CreateDialogFromTemplate(dialogTemplate, owner, proc);
  if (!dialog) return -1;
  HWND handle = dialog->handle;
  Window* ownerWindow = Find(owner);
  bool ownerWasEnabled = ownerWindow && ownerWindow->enabled;
  if (ownerWindow) ownerWindow->enabled = false;
  proc(handle, WM_INITDIALOG, 0, param);
  // The dialog's loop. Windows live until the layer is reset, so the pointer
  // stays good while steps create more of them.
  bool closed = false;
  while (!dialog->ended) {
    if (!u.steps.empty() && (!u.steps.front().second || Control(handle, u.steps.front().second))) {
      PosixUserStep step = std::move(u.steps.front().first);
      u.steps.pop_front();
      step(handle);
    } else if (!u.queue.empty()) {
      MSG msg = u.queue.front();
      u.queue.pop_front();
      DispatchMessageA(&msg);
    } else if (!closed) {
      closed = true;  // the user closes the dialog
      SendMessageA(handle, WM_COMMAND, IDCANCEL, 0);
    } else {
      break;  // a dialog that does not end at IDCANCEL: nothing more happens
    }
  }
  if (ownerWindow) ownerWindow->enabled = ownerWasEnabled;
  if (u.dialogEndHook) u.dialogEndHook(handle, dialog->result);
  INT_PTR result = dialog->ended ? dialog->result : 0;
  DestroyDialog(handle);
  for (auto it = u.timers.begin(); it != u.timers.end();) it = it->window == handle ? u.timers.erase(it) : it + 1;
  return result;
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  Log("end %s %ld", Name(dialog).c_str(), (long)result);
  Window* w = Find(dialog);
  if (!w) return FALSE;
  w->ended = true;
  w->result = result;
  return TRUE;
}

// ---- Keys, the registry, starting programs -------------------------------------

short GetKeyState(int key) {
  auto it = U().keysDown.find(key);
  return (short)(it != U().keysDown.end() && it->second ? 0x8000 : 0);
}

LONG RegQueryValueA(HKEY key, LPCSTR subKey, LPSTR value, LONG* size) {
  if (key != HKEY_CLASSES_ROOT) return 2;
  auto it = U().registry.find(subKey);
  if (it == U().registry.end()) return 2;  // ERROR_FILE_NOT_FOUND
  LONG needed = (LONG)it->second.size() + 1;
  if (needed > *size) {
    *size = needed;
    return 234;  // ERROR_MORE_DATA
  }
  memcpy(value, it->second.c_str(), (size_t)needed);
  *size = needed;
  return ERROR_SUCCESS;
}

// Nothing is started natively: the command line is recorded.
UINT WinExec(LPCSTR commandLine, UINT show) {
  Log("exec %u %s", show, commandLine);
  U().started.push_back(commandLine);
  return U().execResult;
}

// ---- Strings ---------------------------------------------------------------------

int lstrcmpiA(LPCSTR a, LPCSTR b) { return strcasecmp(a, b); }
int lstrlenA(LPCSTR s) { return s ? (int)strlen(s) : 0; }
LPSTR lstrcpyA(LPSTR to, LPCSTR from) { return strcpy(to, from); }

// ---- Painting: every drawn text is logged with its clip and colours ------------

namespace {
int displayContext, font;
}

HDC BeginPaint(HWND, PAINTSTRUCT* paint) {
  memset(paint, 0, sizeof *paint);
  paint->hdc = (HDC)&displayContext;
  return paint->hdc;
}
BOOL EndPaint(HWND, const PAINTSTRUCT*) { return TRUE; }
HDC CreateDCA(LPCSTR, LPCSTR, LPCSTR, const void*) { return (HDC)&displayContext; }
HDC GetDC(HWND) { return (HDC)&displayContext; }
int ReleaseDC(HWND, HDC) { return 1; }
BOOL DeleteDC(HDC) { return TRUE; }
int GetDeviceCaps(HDC, int index) { return index == LOGPIXELSY ? U().dotsPerInch : 0; }
HFONT CreateFontIndirectA(const LOGFONTA* spec) {
  Log("font %s height %ld", spec->lfFaceName, (long)spec->lfHeight);
  return (HFONT)&font;
}
HFONT CreateFontA(int height, int, int, int, int, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, LPCSTR face) {
  Log("font %s height %d", face, height);
  return (HFONT)&font;
}
HGDIOBJ SelectObject(HDC, HGDIOBJ) { return nullptr; }
BOOL DeleteObject(HGDIOBJ) { return TRUE; }
UINT SetTextAlign(HDC, UINT) { return 0; }

namespace {
COLORREF background, foreground;
}

COLORREF SetBkColor(HDC, COLORREF color) {
  COLORREF old = background;
  background = color;
  return old;
}
COLORREF SetTextColor(HDC, COLORREF color) {
  COLORREF old = foreground;
  foreground = color;
  return old;
}
// The system colour of an index is the index itself, so that the log names it.
DWORD GetSysColor(int index) { return (DWORD)index; }
BOOL GetTextExtentPoint32A(HDC, LPCSTR text, int length, SIZE* size) {
  U().gdiTexts.push_back({false, std::string(text, (size_t)length)});
  size->cx = 6 * length;
  size->cy = 8;
  return TRUE;
}
BOOL ExtTextOutA(HDC, int x, int y, UINT, const RECT* rect, LPCSTR text, UINT length, const INT*) {
  U().gdiTexts.push_back({false, std::string(text, length)});
  Log("draw %d,%d [%d %d %d %d] %u/%u %.*s", x, y, rect->left, rect->top, rect->right, rect->bottom, background,
      foreground, (int)length, text);
  return TRUE;
}

// The W forms record their text in UTF-8, and draw as the A form logs.
static std::string FromWide(const WCHAR* text, int length) {
  std::string utf8((size_t)length * 3 + 1, '\0');
  utf8.resize((size_t)WideCharToMultiByte(CP_UTF8, 0, text, length, &utf8[0], (int)utf8.size(), nullptr, nullptr));
  return utf8;
}
BOOL GetTextExtentPoint32W(HDC, const WCHAR* text, int length, SIZE* size) {
  U().gdiTexts.push_back({true, FromWide(text, length)});
  size->cx = 6 * length;
  size->cy = 8;
  return TRUE;
}
BOOL ExtTextOutW(HDC, int x, int y, UINT, const RECT* rect, const WCHAR* text, UINT length, const INT*) {
  std::string utf8 = FromWide(text, (int)length);
  U().gdiTexts.push_back({true, utf8});
  Log("draw %d,%d [%d %d %d %d] %u/%u %s", x, y, rect->left, rect->top, rect->right, rect->bottom, background,
      foreground, utf8.c_str());
  return TRUE;
}

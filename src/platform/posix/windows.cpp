// Native stand-ins for the window calls that the extraction code makes: a
// scripted message queue and a log of what was done to the dialog.
#include <stdarg.h>
#include <stdio.h>

#include <deque>
#include <map>

#include "platform/posix/posix_internal.h"

namespace {

struct Ui {
  std::deque<MSG> queue;
  std::map<HWND, HWND> parents;
  std::vector<std::string> log;
  std::function<INT_PTR(const void*, DLGPROC)> dialogHook;
};

Ui& U() {
  static Ui ui;
  return ui;
}

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  U().log.push_back(line);
}

}  // namespace

void PosixPostMessage(HWND window, UINT message, WPARAM w, LPARAM l) {
  MSG m = {};
  m.hwnd = window;
  m.message = message;
  m.wParam = w;
  m.lParam = l;
  U().queue.push_back(m);
}

void PosixSetParent(HWND child, HWND parent) { U().parents[child] = parent; }
const std::vector<std::string>& PosixWindowLog() { return U().log; }
void PosixResetWindows() {
  Ui& u = U();
  u.queue.clear();
  u.parents.clear();
  u.log.clear();
}
void PosixResetUi() {
  PosixResetWindows();
  U().dialogHook = nullptr;
}
void PosixSetDialogHook(std::function<INT_PTR(const void*, DLGPROC)> hook) { U().dialogHook = std::move(hook); }

BOOL PeekMessageA(LPMSG msg, HWND, UINT, UINT, UINT remove) {
  Ui& u = U();
  if (u.queue.empty()) return FALSE;
  *msg = u.queue.front();
  if (remove & PM_REMOVE) u.queue.pop_front();
  return TRUE;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessageA(const MSG* msg) {
  Log("dispatch 0x%04x", msg->message);
  return 0;
}

HCURSOR SetCursor(HCURSOR cursor) {
  Log("cursor %p", (void*)cursor);
  return nullptr;
}

HCURSOR LoadCursorA(HINSTANCE, LPCSTR name) { return (HCURSOR)name; }

HWND GetParent(HWND window) {
  auto it = U().parents.find(window);
  return it == U().parents.end() ? nullptr : it->second;
}

HWND GetDlgItem(HWND dialog, int id) { return dialog ? (HWND)((uintptr_t)dialog * 1000 + (uintptr_t)id) : nullptr; }

LRESULT SendDlgItemMessageA(HWND, int id, UINT msg, WPARAM w, LPARAM l) {
  Log("send %d 0x%x %lu %ld", id, msg, (unsigned long)w, (long)l);
  return 0;
}

BOOL SetDlgItemTextA(HWND, int id, LPCSTR text) {
  Log("text %d %s", id, text);
  return TRUE;
}

BOOL InvalidateRect(HWND window, const RECT*, BOOL erase) {
  Log("invalidate %p %d", (void*)window, erase);
  return TRUE;
}

BOOL UpdateWindow(HWND window) {
  Log("update %p", (void*)window);
  return TRUE;
}

INT_PTR DialogBoxIndirectParamA(HINSTANCE, const void* dialogTemplate, HWND, DLGPROC proc, LPARAM) {
  return U().dialogHook ? U().dialogHook(dialogTemplate, proc) : -1;
}

BOOL EndDialog(HWND, INT_PTR) { return TRUE; }

HFONT CreateFontA(int, int, int, int, int, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, LPCSTR) {
  static int font;
  return (HFONT)&font;
}

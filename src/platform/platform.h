// The one seam between the self-extractor and the operating system.
//
// Subsystems 1 to 3 reach the system only through the names declared here.
// Every service keeps the name of the Win32 call it stands for, so that a
// reader of the extraction code still sees _lread and MessageBoxA:
//
//   - In the stub (platform/win32) this header simply includes <windows.h>:
//     the names are the real calls, and nothing stands in between.
//   - In the native build (platform/posix) the same names are implemented by
//     our own layer, which keeps Windows path semantics (drive letters mapped
//     to host folders, both separators), records every message box in a
//     transcript, answers it from a script, and injects faults on demand.
//     Its test-facing controls are in platform/posix/posix_control.h.
//
// Only the subset of Win32 that the system uses is declared for the native
// build; a service is added here, with its real Win32 signature, when a Part
// first needs it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef _WIN32

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <shlobj.h>
#include <windows.h>

#else  // native build: the declarations that platform/posix implements

// ---- Basic types, as wide as on 32-bit Windows ----------------------------
typedef int32_t BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t UINT;
typedef int32_t INT;
typedef char CHAR;
typedef const char* LPCSTR;
typedef char* LPSTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef void* HANDLE;
typedef int HFILE;  // handle of the Win16-compatible file calls; 0 = closed
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef intptr_t INT_PTR;
typedef struct HWND__* HWND;
typedef struct HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
typedef struct HCURSOR__* HCURSOR;
typedef struct HFONT__* HFONT;
typedef struct HKEY__* HKEY;
typedef void* HGLOBAL;
typedef void* HLOCAL;
typedef intptr_t (*FARPROC)();
typedef INT_PTR (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);
struct DLGTEMPLATE;  // an in-memory dialog template, read as bytes natively
typedef const DLGTEMPLATE* LPCDLGTEMPLATEA;

#define WINAPI
#define CALLBACK
#define TRUE 1
#define FALSE 0
#define MAX_PATH 260

struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};
typedef FILETIME* LPFILETIME;

struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];
  CHAR cAlternateFileName[14];
};

struct POINT {
  LONG x;
  LONG y;
};
struct RECT {
  LONG left, top, right, bottom;
};
struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
typedef MSG* LPMSG;

// ---- Constants used by the system ----------------------------------------
#define HFILE_ERROR ((HFILE)-1)
#define OF_READ 0x0000
#define OF_WRITE 0x0001
#define OF_READWRITE 0x0002
#define OF_SHARE_DENY_WRITE 0x0020
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
#define FILE_ATTRIBUTE_DIRECTORY 0x10
#define FILE_ATTRIBUTE_NORMAL 0x80

#define DRIVE_UNKNOWN 0
#define DRIVE_NO_ROOT_DIR 1
#define DRIVE_REMOVABLE 2
#define DRIVE_FIXED 3

#define LMEM_FIXED 0x0000
#define LMEM_ZEROINIT 0x0040
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

#define SEM_FAILCRITICALERRORS 0x0001
#define SEM_NOOPENFILEERRORBOX 0x8000

#define MB_OK 0x00000000
#define MB_OKCANCEL 0x00000001
#define MB_ABORTRETRYIGNORE 0x00000002
#define MB_YESNOCANCEL 0x00000003
#define MB_YESNO 0x00000004
#define MB_ICONERROR 0x00000010
#define MB_ICONQUESTION 0x00000020
#define MB_DEFBUTTON2 0x00000100
#define MB_TASKMODAL 0x00002000
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define WM_SETFONT 0x0030
#define WM_SETCURSOR 0x0020
#define WM_VKEYTOITEM 0x002E
#define WM_NCMOUSEMOVE 0x00A0
#define WM_NCLBUTTONDOWN 0x00A1
#define WM_NCLBUTTONDBLCLK 0x00A3
#define WM_KEYDOWN 0x0100
#define WM_CHAR 0x0102
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_TIMER 0x0113
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_PAINT 0x000F
#define WM_USER 0x0400

#define IDC_ARROW ((LPCSTR)(uintptr_t)32512)
#define IDC_WAIT ((LPCSTR)(uintptr_t)32514)
#define HKEY_CLASSES_ROOT ((HKEY)(uintptr_t)0x80000000)
#define ERROR_SUCCESS 0L
#define SW_HIDE 0
#define SW_SHOW 5

// ---- File calls (Win16-compatible handle calls) ---------------------------
HFILE _lopen(LPCSTR path, int mode);
HFILE _lcreat(LPCSTR path, int attributes);
UINT _lread(HFILE file, LPVOID buffer, UINT count);
UINT _lwrite(HFILE file, LPCSTR buffer, UINT count);
LONG _llseek(HFILE file, LONG offset, int origin);
HFILE _lclose(HFILE file);

// ---- Folders, volumes, drives ---------------------------------------------
BOOL CreateDirectoryA(LPCSTR path, void* security);
HANDLE FindFirstFileA(LPCSTR path, WIN32_FIND_DATAA* found);
BOOL FindClose(HANDLE search);
UINT GetDriveTypeA(LPCSTR root);
BOOL GetVolumeInformationA(LPCSTR root, LPSTR volumeName, DWORD volumeNameSize, DWORD* serial, DWORD* maxComponent,
                           DWORD* flags, LPSTR fsName, DWORD fsNameSize);
DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer);
BOOL SetCurrentDirectoryA(LPCSTR path);
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);

// ---- File times ----------------------------------------------------------
BOOL DosDateTimeToFileTime(WORD date, WORD time, FILETIME* out);
BOOL LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc);
BOOL SetFileTime(HANDLE file, const FILETIME* created, const FILETIME* accessed, const FILETIME* written);

// ---- Environment, version, code page --------------------------------------
DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size);
UINT GetWindowsDirectoryA(LPSTR buffer, UINT size);
DWORD GetVersion(void);
UINT SetErrorMode(UINT mode);
UINT GetACP(void);
LPSTR CharNextA(LPCSTR p);
BOOL OemToCharBuffA(LPCSTR src, LPSTR dst, DWORD length);
int wsprintfA(LPSTR buffer, LPCSTR format, ...);

// ---- Memory ---------------------------------------------------------------
HLOCAL LocalAlloc(UINT flags, size_t bytes);
HLOCAL LocalFree(HLOCAL block);
HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
LPVOID GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
HGLOBAL GlobalFree(HGLOBAL block);
HGLOBAL GlobalHandle(LPCVOID pointer);

// ---- Modules and processes ------------------------------------------------
HMODULE LoadLibraryA(LPCSTR name);
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
BOOL FreeLibrary(HMODULE module);
UINT WinExec(LPCSTR commandLine, UINT show);
LONG RegQueryValueA(HKEY key, LPCSTR subKey, LPSTR value, LONG* size);

// ---- Windows, message boxes, the message queue ----------------------------
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
BOOL PeekMessageA(LPMSG msg, HWND window, UINT first, UINT last, UINT remove);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
HWND GetParent(HWND window);
HWND GetDlgItem(HWND dialog, int id);
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT msg, WPARAM w, LPARAM l);
BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL UpdateWindow(HWND window);
INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, const void* dialogTemplate, HWND owner, DLGPROC proc, LPARAM param);
BOOL EndDialog(HWND dialog, INT_PTR result);
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCSTR face);

#endif  // _WIN32

// ---- The abort unwind ------------------------------------------------------
// A guard is a saved execution context. In the stub it is GCC's built-in
// setjmp, which needs no C runtime; natively it is the C library's, which
// AddressSanitizer understands. A guard is armed with ARM_GUARD (0 when armed,
// non-zero when control comes back through FIRE_GUARD).
#ifdef _WIN32
typedef void* AbortContext[5];
#define ARM_GUARD(ctx) __builtin_setjmp(ctx)
#define FIRE_GUARD(ctx) __builtin_longjmp(ctx, 1)
#else
#include <setjmp.h>
typedef jmp_buf AbortContext;
#define ARM_GUARD(ctx) setjmp(ctx)
#define FIRE_GUARD(ctx) longjmp(ctx, 1)
#endif

// Ends the process from the start-up guard: exit code 0, no clean-up. In the
// stub this is ExitProcess(0), safe also from inside the dialog procedure. In
// the native build it returns control to the start-up guard armed by SfxMain
// (so that a test or the runner observes it) and does not return.
[[noreturn]] void EndAtStartupGuard();

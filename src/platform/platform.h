// The one seam between the self-extractor and the operating system.
//
// Start-up and shutdown, the extraction, the codecs and the dialogs reach
// the system only through the names declared here.
// Every service keeps the name of the Win32 call it stands for, so that a
// reader of the extraction code still sees _lread and MessageBoxA:
//
//   - In the stub (platform/win32) this header includes <windows.h>: the
//     names are the real calls, except the few that name a file or folder,
//     which reach their W forms through a thin conversion (long paths).
//   - In the native build (platform/posix) the same names are implemented by
//     our own layer, which keeps Windows path semantics (drive letters mapped
//     to host folders, both separators), records every message box in a
//     transcript, answers it from a script, and injects faults on demand.
//     Its test-facing controls are in platform/posix/posix_control.h.
//
// Only the subset of Win32 that the system uses is declared for the native
// build; a service is added here, with its real Win32 signature, when the
// code first calls it.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#ifdef _WIN32

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <shlobj.h>
#include <windows.h>

// What CreateProcess says of a program that needs an administrator (not
// in every edition of the headers).
#ifndef ERROR_ELEVATION_REQUIRED
#define ERROR_ELEVATION_REQUIRED 740L
#endif

// A function of kernel32 found at run time, for what not every Windows has;
// null when this one lacks it (platform/win32/process.cpp).
FARPROC KernelFunction(const char* name);

// The calls that name a file or folder go to the system through their W
// forms, a long path in the \\?\ form (platform/win32/wide_paths.cpp): the A
// forms stop at 260 characters. The code that calls them keeps their names.
// FileSystemPath gives a path as those calls pass it on, ExtendedFileSystemPath
// always in the \\?\ form with room units at least (LocalFree either).
WCHAR* FileSystemPath(LPCSTR path);
WCHAR* ExtendedFileSystemPath(LPCSTR path, DWORD room);
HFILE LongPathOpen(LPCSTR path, int mode);
HFILE LongPathCreate(LPCSTR path, int attributes);
BOOL LongPathCreateDirectory(LPCSTR path, LPSECURITY_ATTRIBUTES security);
DWORD LongPathAttributes(LPCSTR path);
// A search gives each entry's name where it fits the A form's 260 bytes,
// else its short (8.3) name where the volume keeps one, and passes over an
// entry that has neither.
HANDLE LongPathFindFirst(LPCSTR path, WIN32_FIND_DATAA* found);
BOOL LongPathFindNext(HANDLE search, WIN32_FIND_DATAA* found);
#define _lopen LongPathOpen
#define _lcreat LongPathCreate
#define CreateDirectoryA LongPathCreateDirectory
#define GetFileAttributesA LongPathAttributes
#define FindFirstFileA LongPathFindFirst
#define FindNextFileA LongPathFindNext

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
typedef uint16_t WCHAR;  // a UTF-16 code unit, as on Windows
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
typedef struct HDC__* HDC;
typedef void* HGDIOBJ;
typedef struct HBRUSH__* HBRUSH;
typedef struct HICON__* HICON;
typedef struct HMENU__* HMENU;
typedef int32_t HRESULT;
typedef uint32_t ULONG;
typedef uint32_t COLORREF;
typedef unsigned short USHORT;
typedef uintptr_t UINT_PTR;
typedef size_t SIZE_T;
typedef void* HGLOBAL;
typedef void* HLOCAL;
typedef intptr_t (*FARPROC)();
typedef INT_PTR (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);
typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void (*TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);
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
struct SIZE {
  LONG cx;
  LONG cy;
};
struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};
#define LF_FACESIZE 32
struct LOGFONTA {
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  CHAR lfFaceName[LF_FACESIZE];
};
struct WNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
};

// The shell's folder browser and its task allocator.
struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
typedef GUID IID;
#define REFIID const IID&
#define STDMETHODCALLTYPE
struct IUnknown {
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;
};
struct IMalloc : IUnknown {
  virtual void* STDMETHODCALLTYPE Alloc(SIZE_T bytes) = 0;
  virtual void* STDMETHODCALLTYPE Realloc(void* block, SIZE_T bytes) = 0;
  virtual void STDMETHODCALLTYPE Free(void* block) = 0;
  virtual SIZE_T STDMETHODCALLTYPE GetSize(void* block) = 0;
  virtual int STDMETHODCALLTYPE DidAlloc(void* block) = 0;
  virtual void STDMETHODCALLTYPE HeapMinimize() = 0;
};
struct SHITEMID {
  USHORT cb;
  BYTE abID[1];
};
struct ITEMIDLIST {
  SHITEMID mkid;
};
typedef ITEMIDLIST* LPITEMIDLIST;
typedef const ITEMIDLIST* LPCITEMIDLIST;
typedef int (*BFFCALLBACK)(HWND window, UINT message, LPARAM lParam, LPARAM data);
struct BROWSEINFOA {
  HWND hwndOwner;
  LPCITEMIDLIST pidlRoot;
  LPSTR pszDisplayName;
  LPCSTR lpszTitle;
  UINT ulFlags;
  BFFCALLBACK lpfn;
  LPARAM lParam;
  int iImage;
};
struct BROWSEINFOW {
  HWND hwndOwner;
  LPCITEMIDLIST pidlRoot;
  WCHAR* pszDisplayName;
  const WCHAR* lpszTitle;
  UINT ulFlags;
  BFFCALLBACK lpfn;
  LPARAM lParam;
  int iImage;
};
#define BIF_RETURNONLYFSDIRS 0x0001
#define BIF_RETURNFSANCESTORS 0x0008

// ---- Constants used by the system ----------------------------------------
#define HFILE_ERROR ((HFILE)-1)
#define OF_READ 0x0000
#define OF_WRITE 0x0001
#define OF_READWRITE 0x0002
#define OF_SHARE_DENY_WRITE 0x0020
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define INVALID_SET_FILE_POINTER ((DWORD)-1)
#define NO_ERROR 0
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
#define FILE_ATTRIBUTE_READONLY 0x01
#define FILE_ATTRIBUTE_DIRECTORY 0x10
#define FILE_ATTRIBUTE_REPARSE_POINT 0x400
#define FILE_ATTRIBUTE_NORMAL 0x80
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)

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
#define MB_RIGHT 0x00080000
#define MB_RTLREADING 0x00100000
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
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_ELEVATION_REQUIRED 740L
#define ERROR_CANCELLED 1223L
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOW 5
#define VK_SHIFT 0x10

#define WS_POPUP 0x80000000
#define WS_CHILD 0x40000000
#define WS_VISIBLE 0x10000000
#define WS_DISABLED 0x08000000
#define DS_SETFONT 0x40
#define BS_PUSHBUTTON 0x0
#define BS_DEFPUSHBUTTON 0x1
#define BS_AUTOCHECKBOX 0x3
#define BST_UNCHECKED 0
#define BST_CHECKED 1
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_SETSTYLE 0x00F4
#define EM_LIMITTEXT 0x00C5
#define DM_SETDEFID (WM_USER + 1)
#define DLGC_STATIC 0x0100
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_GETDLGCODE 0x0087
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define HWND_TOP ((HWND)0)
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define WS_EX_LAYOUTRTL 0x00400000
#define WM_GETFONT 0x0031
#define SWP_NOACTIVATE 0x0010
#define LOGPIXELSY 90
#define TA_TOP 0
#define TA_CENTER 6
#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14

// ---- File calls (Win16-compatible handle calls) ---------------------------
HFILE _lopen(LPCSTR path, int mode);
HFILE _lcreat(LPCSTR path, int attributes);
UINT _lread(HFILE file, LPVOID buffer, UINT count);
UINT _lwrite(HFILE file, LPCSTR buffer, UINT count);
LONG _llseek(HFILE file, LONG offset, int origin);
// The 64-bit seek on the same handle (HFILE cast to HANDLE): the low part
// is returned, the high part goes in and comes back through *distanceHigh.
// INVALID_SET_FILE_POINTER with GetLastError() != NO_ERROR is a failure.
DWORD SetFilePointer(HANDLE file, LONG distanceLow, LONG* distanceHigh, DWORD method);
DWORD GetLastError();
void SetLastError(DWORD error);
HFILE _lclose(HFILE file);

// ---- Folders, volumes, drives ---------------------------------------------
BOOL CreateDirectoryA(LPCSTR path, void* security);
HANDLE FindFirstFileA(LPCSTR path, WIN32_FIND_DATAA* found);
BOOL FindNextFileA(HANDLE search, WIN32_FIND_DATAA* found);
BOOL FindClose(HANDLE search);
// Closes a handle of the seam that has no call of its own to close it (an
// entry of OpenEntryAsItself).
BOOL CloseHandle(HANDLE handle);
DWORD GetFileAttributesA(LPCSTR path);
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
DWORD GetEnvironmentVariableW(const WCHAR* name, WCHAR* buffer, DWORD size);
UINT GetWindowsDirectoryA(LPSTR buffer, UINT size);
DWORD GetVersion(void);
UINT SetErrorMode(UINT mode);
UINT GetACP(void);
LPSTR CharNextA(LPCSTR p);
WORD GetUserDefaultUILanguage(void);
// Names and texts between UTF-8, UTF-16 and the code pages.
enum { CP_ACP = 0, CP_UTF8 = 65001, WC_NO_BEST_FIT_CHARS = 0x400 };
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int bytes, WCHAR* wide, int wideSize);
int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* wide, int wideCount, LPSTR text, int textSize,
                        LPCSTR defaultChar, BOOL* usedDefaultChar);
// The system locale's legacy ANSI code page, as a number.
#define LOCALE_SYSTEM_DEFAULT 0x0800
#define LOCALE_IDEFAULTANSICODEPAGE 0x1004
#define LOCALE_RETURN_NUMBER 0x20000000
int GetLocaleInfoA(DWORD locale, DWORD type, LPSTR data, int size);
BOOL OemToCharBuffA(LPCSTR src, LPSTR dst, DWORD length);
int wsprintfA(LPSTR buffer, LPCSTR format, ...);
int wvsprintfA(LPSTR buffer, LPCSTR format, va_list args);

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
short GetKeyState(int key);

// ---- Strings ----------------------------------------------------------------
int lstrcmpiA(LPCSTR a, LPCSTR b);
int lstrlenA(LPCSTR s);
LPSTR lstrcpyA(LPSTR to, LPCSTR from);

// ---- Windows, message boxes, the message queue ----------------------------
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
BOOL PeekMessageA(LPMSG msg, HWND window, UINT first, UINT last, UINT remove);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
HCURSOR SetCursor(HCURSOR cursor);
DWORD GetTickCount(void);
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
HWND GetParent(HWND window);
HWND GetDlgItem(HWND dialog, int id);
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT msg, WPARAM w, LPARAM l);
BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL UpdateWindow(HWND window);
INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, const void* dialogTemplate, HWND owner, DLGPROC proc, LPARAM param);
BOOL EndDialog(HWND dialog, INT_PTR result);
LRESULT SendMessageA(HWND window, UINT msg, WPARAM w, LPARAM l);
BOOL PostMessageA(HWND window, UINT msg, WPARAM w, LPARAM l);
LRESULT DefWindowProcA(HWND window, UINT msg, WPARAM w, LPARAM l);
BOOL DestroyWindow(HWND window);
BOOL ShowWindow(HWND window, int show);
BOOL IsWindowVisible(HWND window);
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);
BOOL SetWindowTextA(HWND window, LPCSTR text);
int GetWindowTextA(HWND window, LPSTR text, int size);
UINT GetDlgItemTextA(HWND dialog, int id, LPSTR text, int size);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL GetClientRect(HWND window, RECT* rect);
BOOL SetWindowPos(HWND window, HWND after, int x, int y, int cx, int cy, UINT flags);
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
int GetSystemMetrics(int index);
BOOL SetForegroundWindow(HWND window);
HWND SetActiveWindow(HWND window);
HWND GetLastActivePopup(HWND window);
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT period, TIMERPROC proc);
BOOL KillTimer(HWND window, UINT_PTR id);
WORD GetWindowWord(HWND window, int offset);
WORD SetWindowWord(HWND window, int offset, WORD value);
WORD RegisterClassA(const WNDCLASSA* windowClass);

// ---- Painting ---------------------------------------------------------------
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR port, const void* mode);
BOOL DeleteDC(HDC dc);
int GetDeviceCaps(HDC dc, int index);
HFONT CreateFontIndirectA(const LOGFONTA* font);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
UINT SetTextAlign(HDC dc, UINT align);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF SetTextColor(HDC dc, COLORREF color);
DWORD GetSysColor(int index);
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, SIZE* size);
BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT length, const INT* dx);
BOOL GetTextExtentPoint32W(HDC dc, const WCHAR* text, int length, SIZE* size);
BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, const WCHAR* text, UINT length, const INT* dx);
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

// Ends the process from the start-up guard: the exit code given, no
// clean-up. In the stub this is ExitProcess, safe also from inside the dialog
// procedure. In the native build it returns control to the start-up guard
// given, the one armed by SfxMain (so that a test or the runner observes it;
// SfxMain then returns state.exitCode), and does not return.
[[noreturn]] void EndAtStartupGuard(int exitCode, AbortContext startupGuard);

// ---- Delivering software: the private folder and the program run ----------
// The user's temporary folder into buffer (size bytes), as GetTempPathA
// gives it, or for the SYSTEM account the system's protected one
// (GetTempPath2A; without it %SystemRoot%\SystemTemp where it exists, else
// %SystemRoot%\Temp). Returns its length: 0 on failure, size or more
// when it does not fit. Natively: TMPDIR (else /tmp) as the layer sees it.
DWORD TemporaryFolder(char* buffer, DWORD size);
// Creates the private folder at path, as CreateDirectoryA does (an existing
// name fails with ERROR_ALREADY_EXISTS), with an access list of its own:
// full control for SYSTEM, the Administrators and the folder's owner (the
// user, or the Administrators when this process is elevated), inherited by
// what is made inside, nothing inherited from the parent. Natively the
// folder's mode is 0700.
BOOL CreatePrivateDirectory(const char* path);
// Fills buffer with length bytes from the system's cryptographic generator
// (RtlGenRandom, which advapi32 exports as SystemFunction036); false when it
// fails. Natively the host's generator, or the source a test sets
// (PosixSetRandomSource).
#ifdef _WIN32
extern "C" BOOLEAN WINAPI SystemFunction036(PVOID buffer, ULONG length);
#else
BOOL SystemFunction036(void* buffer, ULONG length);
#endif
// The entries of a folder being removed, each opened as itself: a link or
// a junction is opened, never what it points at (CreateFileA with
// FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, for DELETE
// and the attributes; while it is open, others may read and write it but
// neither rename nor delete it). INVALID_HANDLE_VALUE when it cannot be
// opened. Natively the entry is the host's, a symbolic link itself.
HANDLE OpenEntryAsItself(const char* path);
// The attributes of an opened entry, read from its handle
// (FILE_ATTRIBUTE_REPARSE_POINT for a link or junction), or
// INVALID_FILE_ATTRIBUTES.
DWORD EntryAttributes(HANDLE entry);
// Sets the attributes of an opened entry through its handle: the entry's
// own, a link's included.
BOOL SetEntryAttributes(HANDLE entry, DWORD attributes);
// Deletes an opened entry through its handle (the delete disposition): it
// goes when the handle is closed. A read-only entry, or a folder that is
// not empty, is refused.
BOOL DeleteEntry(HANDLE entry);
// Starts application (a full path) with commandLine, its own name first, in
// folder as its current folder, as CreateProcessA does, and puts the handle
// of its process in *process. False when it did not start, the reason in
// GetLastError(): ERROR_ELEVATION_REQUIRED when it needs an administrator
// and this process is not one (its manifest asks for one, or Windows takes
// it for an installer). Natively nothing is started: the start is recorded
// and printed to stderr ("run | APPLICATION | LINE | FOLDER"), and a test
// can make it fail (PosixSetProgramStart).
BOOL StartProgram(const char* application, char* commandLine, const char* folder, HANDLE* process);
// Starts application with parameters (the command line without the
// program's name) in folder through the shell (ShellExecuteExA, its default
// verb), which asks the user for an administrator's consent where the
// program needs one; silent forbids every box of the shell's own. False
// when it did not start, the reason in GetLastError(): ERROR_CANCELLED when
// the user declined. Natively recorded as "elevated | APPLICATION |
// PARAMETERS | FOLDER | silent or shown".
BOOL StartProgramElevated(const char* application, const char* parameters, const char* folder, BOOL silent,
                          HANDLE* process);
// Waits until the process of a started program ends, handling the messages
// that come for this thread's windows meanwhile (an installer that
// broadcasts a message waits for every top-level window to answer), puts its
// exit code in *exitCode and closes the handle. False when the code is not
// known.
BOOL WaitForProgram(HANDLE process, DWORD* exitCode);
// The system folder (System32) into buffer, as GetSystemDirectoryA.
UINT SystemFolder(char* buffer, UINT size);
// The short (8.3) form of the existing path into buffer (size bytes), in the
// process code page and the plain form, as GetShortPathNameW gives it.
// Returns its length: 0 when it has none (the volume keeps no short names),
// size or more when it does not fit. Natively no volume keeps short names.
DWORD ShortPathName(const char* path, char* buffer, DWORD size);

// Loads a system library by its full path in the system folder, never from
// the program's own folder or the search path (a downloaded program sits
// beside whatever else was downloaded). Natively there are no libraries:
// null.
HMODULE LoadSystemLibrary(const char* name);

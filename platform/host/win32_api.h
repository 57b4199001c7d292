// The device services as the program sees them on the host: the device's own
// names, types, constants and call signatures, written from its documentation.
// Text is UTF-16 on every target: WCHAR is a 16-bit unit and TEXT() makes a
// UTF-16 literal.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Basic types

#define WINAPI
#define CALLBACK
#define CONST const
#ifndef NULL
#define NULL nullptr
#endif
#define TRUE 1
#define FALSE 0

// char16_t is a type of its own, so L"..." literals and the C library's wchar_t functions do not
// fit it.
typedef char16_t WCHAR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef WCHAR TCHAR;
typedef LPWSTR LPTSTR;
typedef LPCWSTR LPCTSTR;
// The ## pastes before macros expand, so the argument must be a literal itself, not a macro naming
// one.
#define TEXT(quote) u##quote
#define _T(quote) u##quote

typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
// Fixed at 32 bits, as are LONG and ULONG, because long is 64 bits wide on many 64-bit hosts.
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef unsigned int UINT;
typedef int INT;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef ULONG_PTR DWORD_PTR;
// Message parameters and results are as wide as a pointer, so an address can travel in them.
// Keeping one in a DWORD would cut it on a 64-bit host.
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef WORD ATOM;
typedef DWORD COLORREF;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef BYTE* LPBYTE;

static_assert(sizeof(WCHAR) == 2, "UTF-16 text needs a 16-bit WCHAR");

// Handles are opaque pointers to distinct incomplete types, so that one kind
// of handle cannot be passed where another is expected.
#define PELLWORTH_DECLARE_HANDLE(name) \
    struct name##__;                    \
    typedef struct name##__* name
PELLWORTH_DECLARE_HANDLE(HWND);
PELLWORTH_DECLARE_HANDLE(HINSTANCE);
PELLWORTH_DECLARE_HANDLE(HMENU);
PELLWORTH_DECLARE_HANDLE(HBRUSH);
PELLWORTH_DECLARE_HANDLE(HICON);
PELLWORTH_DECLARE_HANDLE(HFONT);
#undef PELLWORTH_DECLARE_HANDLE
// A plain alias, as HCURSOR is of HICON below: the compiler does not tell the two names apart.
typedef HINSTANCE HMODULE;
typedef HICON HCURSOR;
// Being void*, it accepts any of the handles above, but going back needs a cast, as when a
// GetStockObject result is used as an HBRUSH.
typedef void* HGDIOBJ;
typedef void* HANDLE;

// The result is unsigned: a packed coordinate of -1 reads as 65535 until it is cast to a signed
// 16-bit type.
#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
// Low word first: MAKELONG(3, 5) is 0x00050003. Both arguments are cut to 16 bits, so 0x10003
// counts as 3.
#define MAKELONG(a, b) ((LONG)(((WORD)(((DWORD_PTR)(a)) & 0xffff)) | ((DWORD)((WORD)(((DWORD_PTR)(b)) & 0xffff))) << 16))
// The step through DWORD stops sign extension: a high word of 0x8000 makes the LONG negative, and
// widening that directly would set the upper 32 bits on a 64-bit host.
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
// A number carried in a pointer, not an address: test with IS_INTRESOURCE before reading through
// such a name.
#define MAKEINTRESOURCEW(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))
#define MAKEINTRESOURCE MAKEINTRESOURCEW
// True when nothing is set above the low 16 bits, so a null pointer passes too, as number 0.
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)

// ---------------------------------------------------------------------------
// Records

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void(CALLBACK* TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);

struct POINT {
    LONG x;
    LONG y;
};

// Right and bottom lie just outside the rectangle, so the width is right - left: 10 to 30 is 20
// wide.
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
typedef RECT* LPRECT;

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
typedef MSG* LPMSG;

struct WNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
};
typedef WNDCLASSW WNDCLASS;

struct CREATESTRUCTW {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    // Height comes before width and y before x, the reverse of CreateWindowExW's parameters; a
    // positional initialiser in call order would swap them.
    int cy;
    int cx;
    int y;
    int x;
    // Signed, unlike the dwStyle passed to CreateWindowExW, so WS_POPUP makes it negative. Test it
    // with masks, not by comparison.
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};

// The device's power record and soft-key bar request.
#include "device_records.h"

// ---------------------------------------------------------------------------
// Constants

// Window messages
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
// Makes GetMessageW return 0, which ends a message loop; it is not meant for a window procedure.
#define WM_QUIT 0x0012
#define WM_SHOWWINDOW 0x0018
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
// Produced by TranslateMessage from key-down messages, so a loop that skips that call gets no
// typed characters.
#define WM_CHAR 0x0102
#define WM_COMMAND 0x0111
#define WM_TIMER 0x0113
#define WM_USER 0x0400

// WM_ACTIVATE
#define WA_INACTIVE 0
// Compared with the low word of wParam; the high word carries the minimised state.
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2

// Edit control messages
#define EM_GETSEL 0x00B0
#define EM_SETSEL 0x00B1
#define EM_GETRECT 0x00B2
#define EM_SCROLLCARET 0x00B7
#define EM_GETMODIFY 0x00B8
#define EM_SETMODIFY 0x00B9
#define EM_GETLINECOUNT 0x00BA
#define EM_LINEINDEX 0x00BB
// Takes a character index, not a line number; EM_LINEINDEX turns a line number into one.
#define EM_LINELENGTH 0x00C1
#define EM_REPLACESEL 0x00C2
// The first WORD of the caller's buffer must hold its size in units before the call, and the
// copied line gets no NUL.
#define EM_GETLINE 0x00C4
#define EM_LIMITTEXT 0x00C5
#define EM_CANUNDO 0x00C6
#define EM_UNDO 0x00C7
#define EM_FMTLINES 0x00C8
#define EM_LINEFROMCHAR 0x00C9
#define EM_GETFIRSTVISIBLELINE 0x00CE
#define EM_SETREADONLY 0x00CF
#define EM_EMPTYUNDOBUFFER 0x00CD
// The same value under two names, so a switch cannot have a case for both.
#define EM_SETLIMITTEXT EM_LIMITTEXT
#define EM_GETLIMITTEXT 0x00D5

// Window styles
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
// Two bits, one of them WS_BORDER: to detect a caption, compare the masked value with WS_CAPTION
// instead of testing for nonzero.
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L

// Edit control styles
#define ES_LEFT 0x0000L
#define ES_CENTER 0x0001L
#define ES_RIGHT 0x0002L
#define ES_MULTILINE 0x0004L
#define ES_UPPERCASE 0x0008L
#define ES_LOWERCASE 0x0010L
#define ES_PASSWORD 0x0020L
#define ES_AUTOVSCROLL 0x0040L
#define ES_AUTOHSCROLL 0x0080L
#define ES_NOHIDESEL 0x0100L
#define ES_READONLY 0x0800L
#define ES_WANTRETURN 0x1000L

// Class styles
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002

#define CW_USEDEFAULT ((int)0x80000000)

// ShowWindow
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOW 5
#define SW_SHOWNA 8
#define SW_RESTORE 9

// Stock objects
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5

// Message boxes
#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_ICONHAND 0x00000010L
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONQUESTION 0x00000020L
// The icon is a number in bits 4 to 7, not a set of flags: 0x30 is also MB_ICONHAND |
// MB_ICONQUESTION. Mask with 0xF0 and compare.
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONINFORMATION 0x00000040L
#define IDOK 1
#define IDCANCEL 2

// FormatMessageW
#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_STRING 0x00000400
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000
// The flags start at 0x100, so a width can be ORed in beside them: FORMAT_MESSAGE_FROM_STRING with
// 60 is 0x43C.
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FF

// Error codes (GetLastError)
#define ERROR_SUCCESS 0L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_MORE_DATA 234L
#define ERROR_NO_WORK_DONE 235L
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_INVALID_MENU_HANDLE 1401L
#define ERROR_CANNOT_FIND_WND_CLASS 1407L
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L

// Power status values
#define AC_LINE_OFFLINE 0x00
#define AC_LINE_ONLINE 0x01
#define AC_LINE_BACKUP_POWER 0x02
#define AC_LINE_UNKNOWN 0xFF
#define BATTERY_FLAG_HIGH 0x01
#define BATTERY_FLAG_LOW 0x02
#define BATTERY_FLAG_CRITICAL 0x04
#define BATTERY_FLAG_CHARGING 0x08
#define BATTERY_FLAG_NO_BATTERY 0x80
// Has every flag bit set, charging and no battery included, so check for it before testing single
// bits.
#define BATTERY_FLAG_UNKNOWN 0xFF
// Rule this value out before using the percentage in arithmetic, or it counts as 255.
#define BATTERY_PERCENTAGE_UNKNOWN 0xFF
#define BATTERY_LIFE_UNKNOWN 0xFFFFFFFF

// Virtual keys
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_ESCAPE 0x1B
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_DELETE 0x2E
#define VK_F1 0x70
#define VK_F2 0x71

// Resource types
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_RCDATA MAKEINTRESOURCEW(10)

// Soft-key bar (the Smartphone shell)
#define I_IMAGENONE (-2)
#define TBSTATE_ENABLED 0x04
#define TBSTYLE_BUTTON 0x0000
#define TBSTYLE_DROPDOWN 0x0008
#define TBSTYLE_AUTOSIZE 0x0010

// ---------------------------------------------------------------------------
// Calls. Each behaves as the device's call of the same name; where the host
// has to choose something the device leaves open, the implementation says so.

// Errors
DWORD WINAPI GetLastError();
void WINAPI SetLastError(DWORD dwErrCode);

// Power
BOOL WINAPI GetSystemPowerStatusEx(PSYSTEM_POWER_STATUS_EX pSystemPowerStatusEx, BOOL fUpdate);

// Formatting
DWORD WINAPI FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                            LPWSTR lpBuffer, DWORD nSize, va_list* Arguments);

// Window classes and windows
ATOM WINAPI RegisterClassW(const WNDCLASSW* lpWndClass);
BOOL WINAPI UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance);
// The window procedure already runs during this call, for WM_NCCREATE and WM_CREATE, before the
// caller has the handle.
HWND WINAPI CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X,
                            int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                            LPVOID lpParam);
BOOL WINAPI DestroyWindow(HWND hWnd);
BOOL WINAPI IsWindow(HWND hWnd);
BOOL WINAPI IsWindowVisible(HWND hWnd);
HWND WINAPI GetParent(HWND hWnd);
HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem);
int WINAPI GetDlgCtrlID(HWND hWnd);
// Returns whether the window was visible before, not whether the call succeeded.
BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow);
BOOL WINAPI UpdateWindow(HWND hWnd);
BOOL WINAPI InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase);
BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect);
BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect);
BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint);
BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable);
BOOL WINAPI IsWindowEnabled(HWND hWnd);
LONG WINAPI GetWindowLongW(HWND hWnd, int nIndex);
LRESULT WINAPI DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
HWND WINAPI FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName);
BOOL WINAPI SetForegroundWindow(HWND hWnd);
HWND WINAPI GetForegroundWindow();
HWND WINAPI GetActiveWindow();
HWND WINAPI SetActiveWindow(HWND hWnd);
HWND WINAPI SetFocus(HWND hWnd);
HWND WINAPI GetFocus();

// Negative so as not to clash with offsets into a window's extra bytes, which count up from 0.
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_ID (-12)

// Window text
BOOL WINAPI SetWindowTextW(HWND hWnd, LPCWSTR lpString);
// nMaxCount includes the NUL but GetWindowTextLengthW does not count it, so a buffer needs that
// length plus one.
int WINAPI GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount);
int WINAPI GetWindowTextLengthW(HWND hWnd);

// Messages
LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// Returns before the message is handled, unlike SendMessageW, so lParam must not point at the
// sender's locals.
BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// Returns -1 on failure, which is also true as a BOOL: a loop should go on while the result is
// above 0.
BOOL WINAPI GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
BOOL WINAPI PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
BOOL WINAPI TranslateMessage(const MSG* lpMsg);
LRESULT WINAPI DispatchMessageW(const MSG* lpMsg);
void WINAPI PostQuitMessage(int nExitCode);
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

// Timers
UINT_PTR WINAPI SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc);
// A WM_TIMER already in the queue is not withdrawn, so one may still arrive afterwards.
BOOL WINAPI KillTimer(HWND hWnd, UINT_PTR uIDEvent);
// Wraps to 0 after about 49.7 days. Unsigned subtraction still gives the elapsed time: from
// 0xFFFFFFF0 to 0x10 is 0x20, or 32 ms.
DWORD WINAPI GetTickCount();

// Resources
int WINAPI LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax);

// Drawing
HGDIOBJ WINAPI GetStockObject(int i);

// Message boxes
int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType);

// Common controls
void WINAPI InitCommonControls();

// The Smartphone shell
BOOL WINAPI SHCreateMenuBar(SHMENUBARINFO* pmbi);

// The program's entry, called by the host's start-up code.
int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nShowCmd);

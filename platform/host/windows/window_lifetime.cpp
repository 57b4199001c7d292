// The Win32 calls that make and end windows: class registration, creating
// and destroying windows and IsWindow, over the process's record of windows.
// Each call goes into the device's call record (host/base/call_record.h)
// and is then served by its Serve... function.
#include "host/windows/remote_windows.h"
#include "host/windows/window_manager.h"

#include "host/base/call_record.h"
#include "host/base/phone.h"
#include "host/windows/activation.h"
#include "host/windows/message_queue.h"

#include <algorithm>

using host::EqualIgnoringCase;
using host::FindOrFail;
using host::IsTopLevel;
using host::ViewOf;
using host::Window;
using host::Windows;

namespace {

// Creation and destruction each run as a fixed sequence over the window record. A new window is
// entered in the record first, so that its procedure can already be reached by handle; an unowned
// top-level one is then published to other copies, and only after that come WM_NCCREATE and
// WM_CREATE. Destruction sends WM_DESTROY down the tree, then WM_NCDESTROY up it, and drops each
// record after its last message. A window procedure may destroy windows itself, so a record still
// needed after a message is looked up again by its handle.
constexpr DWORD ERROR_TLW_WITH_WSCHILD = 1406;

// Where a top-level window that leaves its place and size to the system
// goes: the screen below the title line, down to its bottom edge. The
// soft-key bar "is positioned at the bottom of the specified window. An
// application must resize its main window to accommodate the size of the
// menu bar" (SHCreateMenuBar, CE 5.0: learn.microsoft.com/en-us/
// previous-versions/windows/embedded/aa453678(v=msdn.10); CE 6.0: ee505733;
// Windows Mobile 6.5: previous-versions/aa931828): the bar lies over the
// window's bottom row, and the window keeps that row unless the program
// resizes it.
RECT DefaultArea()
{
    const host::ScreenGeometry& screen = host::Phone().screen;
    return RECT{0, screen.titleRows, screen.columns, screen.rows};
}

// Sends WM_DESTROY parent first, then to the children, while all still exist.
void SendDestroy(HWND handle)
{
    Window* window = Windows().Find(handle);
    if (!window)
        return;
    // Set before the message goes out: from here on the lists of top-level windows leave this one
    // out, and a DestroyWindow call from inside the handler returns at once instead of starting a
    // second destruction.
    window->destroying = true;
    SendMessageW(handle, WM_DESTROY, 0, 0);
    window = Windows().Find(handle);
    if (!window)
        return;
    // A copy, because a handler that destroys a sibling erases it from the live list. A child that
    // has gone by its turn is skipped by the look-up at the top.
    std::vector<HWND> children = window->children;
    for (HWND child : children)
        SendDestroy(child);
}

// The phone's window manager "does not send applications messages dealing
// with the nonclient area of the window" (CE 3.0's window-manager overview:
// library.thedatadungeon.com/msdn-2000-04/wceui/htm/gwesover_2.content.htm),
// so a program's window procedure gets neither WM_NCCREATE nor WM_NCDESTROY.
// The device's own classes (registered with no instance) are the system's
// code, and take them as their records' first and last moments.
bool GetsNonClientMessages(const Window& window)
{
    return window.windowClass && window.windowClass->instance == nullptr;
}

// Forgets each window children first, sending WM_NCDESTROY to those that
// take it.
void SendNcDestroyAndRemove(HWND handle)
{
    Window* window = Windows().Find(handle);
    if (!window)
        return;
    std::vector<HWND> children = window->children;
    for (HWND child : children)
        SendNcDestroyAndRemove(child);
    host::KillTimersOf(handle);
    window = Windows().Find(handle);
    if (window && GetsNonClientMessages(*window))
        SendMessageW(handle, WM_NCDESTROY, 0, 0);
    Windows().Remove(handle);
}

}  // namespace

namespace {
ATOM ServeRegisterClassW(const WNDCLASSW* lpWndClass)
{
    if (!lpWndClass || !lpWndClass->lpfnWndProc || !lpWndClass->lpszClassName ||
        IS_INTRESOURCE(lpWndClass->lpszClassName) || lpWndClass->lpszClassName[0] == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The device's own classes are registered at its start and never fail.
    if (host::Phone().failures.windowClass && lpWndClass->hInstance) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    std::u16string_view name(lpWndClass->lpszClassName);
    const host::WindowClass* existing = Windows().FindClass(name, lpWndClass->hInstance);
    if (existing && existing->instance == lpWndClass->hInstance) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    host::WindowClass windowClass;
    windowClass.name = name;
    windowClass.style = lpWndClass->style;
    windowClass.proc = lpWndClass->lpfnWndProc;
    windowClass.instance = lpWndClass->hInstance;
    windowClass.background = lpWndClass->hbrBackground;
    return Windows().AddClass(std::move(windowClass));
}
}  // namespace

ATOM WINAPI RegisterClassW(const WNDCLASSW* lpWndClass)
{
    // The class record is kept field by field: a class is its fields.
    static const WNDCLASSW none{};
    const WNDCLASSW& wc = lpWndClass ? *lpWndClass : none;
    host::ApiCall call("RegisterClassW", wc.style, wc.lpfnWndProc, wc.cbClsExtra, wc.cbWndExtra, wc.hInstance, wc.hIcon,
                          wc.hCursor, wc.hbrBackground, wc.lpszMenuName, wc.lpszClassName);
    return call.Returns(ServeRegisterClassW(lpWndClass));
}

namespace {
BOOL ServeUnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance)
{
    if (!lpClassName || IS_INTRESOURCE(lpClassName) || !Windows().RemoveClass(lpClassName, hInstance)) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return FALSE;
    }
    return TRUE;
}
}  // namespace

BOOL WINAPI UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance)
{
    host::ApiCall call("UnregisterClassW", lpClassName, hInstance);
    return call.Returns(ServeUnregisterClassW(lpClassName, hInstance));
}

namespace {
HWND ServeCreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X, int Y,
                            int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam)
{
    host::WindowManager& windows = Windows();
    const host::WindowClass* windowClass = nullptr;
    if (lpClassName && IS_INTRESOURCE(lpClassName))
        windowClass = windows.FindClass(static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(lpClassName)));
    else if (lpClassName)
        windowClass = windows.FindClass(lpClassName, hInstance);
    if (!windowClass) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return NULL;
    }

    bool child = (dwStyle & WS_CHILD) != 0;
    if (child && !windows.Find(hWndParent)) {
        SetLastError(hWndParent ? ERROR_INVALID_WINDOW_HANDLE : ERROR_TLW_WITH_WSCHILD);
        return NULL;
    }
    if (!child && hWndParent && !windows.Find(hWndParent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return NULL;
    }
    if (host::Phone().failures.mainWindow && !child && windowClass->instance) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return NULL;
    }
    if (host::Phone().failures.editControl && EqualIgnoringCase(windowClass->name, u"edit")) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return NULL;
    }

    auto window = std::make_unique<Window>();
    window->windowClass = windowClass;
    window->style = dwStyle & ~WS_VISIBLE;  // becomes visible once created
    window->exStyle = dwExStyle;
    window->instance = hInstance;
    if (child) {
        window->parent = hWndParent;
        window->controlId = reinterpret_cast<UINT_PTR>(hMenu);
        // A child given CW_USEDEFAULT gets zero, as on Win32.
        int x = X == CW_USEDEFAULT ? 0 : X, y = Y == CW_USEDEFAULT ? 0 : Y;
        int cx = nWidth == CW_USEDEFAULT ? 0 : nWidth, cy = nHeight == CW_USEDEFAULT ? 0 : nHeight;
        window->rect = RECT{x, y, x + std::max(cx, 0), y + std::max(cy, 0)};
    } else {
        window->owner = hWndParent ? windows.TopLevelOf(hWndParent) : nullptr;
        RECT area = DefaultArea();
        bool defaultPlace = X == CW_USEDEFAULT, defaultSize = nWidth == CW_USEDEFAULT;
        LONG x = defaultPlace ? area.left : X, y = defaultPlace ? area.top : Y;
        LONG cx = defaultSize ? area.right - x : nWidth, cy = defaultSize ? area.bottom - y : nHeight;
        window->rect = RECT{x, y, x + std::max<LONG>(cx, 0), y + std::max<LONG>(cy, 0)};
    }
    Window& added = windows.Add(std::move(window));
    HWND handle = added.handle;

    CREATESTRUCTW create{};
    create.lpCreateParams = lpParam;
    create.hInstance = hInstance;
    create.hMenu = hMenu;
    create.hwndParent = hWndParent;
    create.x = static_cast<int>(added.rect.left);
    create.y = static_cast<int>(added.rect.top);
    create.cx = static_cast<int>(added.rect.right - added.rect.left);
    create.cy = static_cast<int>(added.rect.bottom - added.rect.top);
    create.style = static_cast<LONG>(dwStyle);
    create.lpszName = lpWindowName;
    create.lpszClass = lpClassName;
    create.dwExStyle = dwExStyle;

    // Found by other copies from here on, before its window procedure runs:
    // a second start meets it even while its creation shows an error box.
    const bool published = !child && !added.owner;
    if (published) {
        const bool named = lpWindowName && !IS_INTRESOURCE(lpWindowName);
        if (!host::PublishNewTopLevel(handle, windowClass->name, named ? ViewOf(lpWindowName) : std::u16string_view())) {
            windows.Remove(handle);
            host::NotifyTopLevelChanged(handle);
            SetLastError(ERROR_ALREADY_EXISTS);
            return NULL;
        }
    }
    if (!GetsNonClientMessages(added)) {
        // What the default WM_NCCREATE would do: the title becomes the text.
        if (lpWindowName && !IS_INTRESOURCE(lpWindowName))
            added.text = lpWindowName;
    } else if (!SendMessageW(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create))) {
        SendNcDestroyAndRemove(handle);
        if (published)
            host::NotifyTopLevelChanged(handle);
        return NULL;
    }
    // Only -1 from WM_CREATE refuses the window; it then gets no WM_DESTROY,
    // as on Win32.
    if (SendMessageW(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        SendNcDestroyAndRemove(handle);
        if (published)
            host::NotifyTopLevelChanged(handle);
        return NULL;
    }
    Window* created = windows.Find(handle);
    if (!created) {
        if (published)
            host::NotifyTopLevelChanged(handle);
        return NULL;  // destroyed itself during creation
    }
    if (!child)
        host::NotifyTopLevelChanged(handle);
    if (dwStyle & WS_VISIBLE)
        ShowWindow(handle, SW_SHOW);
    return handle;
}
}  // namespace

HWND WINAPI CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X, int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam)
{
    host::ApiCall call("CreateWindowExW", dwExStyle, lpClassName, lpWindowName, dwStyle, X, Y, nWidth, nHeight,
                          hWndParent, hMenu, hInstance, lpParam);
    return call.Returns(ServeCreateWindowExW(dwExStyle, lpClassName, lpWindowName, dwStyle, X, Y, nWidth, nHeight, hWndParent, hMenu, hInstance, lpParam));
}

namespace {
BOOL ServeDestroyWindow(HWND hWnd)
{
    Window* window = FindOrFail(hWnd);
    if (!window)
        return FALSE;
    // A nested call from a handler counts as success; the outer call finishes the work.
    if (window->destroying)
        return TRUE;
    bool topLevel = IsTopLevel(*window);

    // Owned pop-ups (the soft-key bar, a message box) go first.
    if (topLevel) {
        // The list is a snapshot, and each handle is looked up afresh, since destroying one pop-up
        // may take others with it.
        for (HWND other : Windows().TopLevelWindows()) {
            const Window* owned = Windows().Find(other);
            if (owned && owned->owner == hWnd)
                DestroyWindow(other);
        }
    }
    window = Windows().Find(hWnd);
    if (!window)
        return TRUE;

    host::WindowManager& windows = Windows();
    // Done while the parent links still exist, as the test climbs them from the focus window. The
    // window itself counts as its own descendant.
    if (windows.focus && windows.IsDescendant(windows.focus, hWnd))
        windows.focus = nullptr;
    // Remembered now, because nothing in the record tells it once the window is gone.
    bool wasActive = windows.active == hWnd;
    if (wasActive)
        windows.active = nullptr;

    // Two full passes: for a window W with children A and B the order is WM_DESTROY to W, A, B,
    // then WM_NCDESTROY to A, B, W.
    SendDestroy(hWnd);
    SendNcDestroyAndRemove(hWnd);
    if (topLevel)
        host::NotifyTopLevelChanged(hWnd);

    // The next visible top-level window, if any, becomes the active one.
    if (wasActive) {
        // The oldest suitable window wins. Hidden, disabled and owned windows are passed over, and
        // if none is left, nothing is activated here.
        for (HWND other : Windows().TopLevelWindows()) {
            const Window* candidate = Windows().Find(other);
            if (candidate && (candidate->style & WS_VISIBLE) && candidate->enabled && !candidate->owner) {
                host::ActivateWindow(other);
                break;
            }
        }
    }
    return TRUE;
}
}  // namespace

BOOL WINAPI DestroyWindow(HWND hWnd)
{
    host::ApiCall call("DestroyWindow", hWnd);
    return call.Returns(ServeDestroyWindow(hWnd));
}

BOOL WINAPI IsWindow(HWND hWnd)
{
    host::ApiCall call("IsWindow", hWnd);
    return call.Returns(Windows().Find(hWnd) != nullptr);
}

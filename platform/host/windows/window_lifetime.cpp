// The Win32 window calls: class registration, creation and destruction, the
// window tree, geometry, text and the default window procedure, over the
// process's record of windows. Each call goes into the device's call record
// (host/device/call_record.h) and is then served by its Serve... function.
#include "host/windows/remote_windows.h"
#include "host/windows/window_manager.h"

#include "host/device/call_record.h"
#include "host/device/host_device.h"
#include "host/windows/activation.h"
#include "host/windows/message_queue.h"

#include <algorithm>

using host::EqualIgnoringCase;
using host::IsTopLevel;
using host::ViewOf;
using host::Window;
using host::Windows;

namespace {

constexpr DWORD ERROR_TLW_WITH_WSCHILD = 1406;

Window* FindOrFail(HWND handle)
{
    Window* window = Windows().Find(handle);
    if (!window)
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return window;
}

RECT WorkArea()
{
    const host::ScreenGeometry& screen = host::Device().screen;
    return RECT{0, screen.titleRows, screen.columns, screen.rows - screen.softKeyRows};
}

void Invalidate(Window& window)
{
    window.needsPaint = true;
}

// Sends WM_DESTROY parent first, then to the children, while all still exist.
void SendDestroy(HWND handle)
{
    Window* window = Windows().Find(handle);
    if (!window)
        return;
    window->destroying = true;
    SendMessageW(handle, WM_DESTROY, 0, 0);
    window = Windows().Find(handle);
    if (!window)
        return;
    std::vector<HWND> children = window->children;
    for (HWND child : children)
        SendDestroy(child);
}

// Sends WM_NCDESTROY children first, then forgets each window.
void SendNcDestroyAndRemove(HWND handle)
{
    Window* window = Windows().Find(handle);
    if (!window)
        return;
    std::vector<HWND> children = window->children;
    for (HWND child : children)
        SendNcDestroyAndRemove(child);
    host::KillTimersOf(handle);
    SendMessageW(handle, WM_NCDESTROY, 0, 0);
    Windows().Remove(handle);
}

void ShowTopLevel(Window& window)
{
    bool wasVisible = (window.style & WS_VISIBLE) != 0;
    window.style |= WS_VISIBLE;
    Invalidate(window);
    // Showing a top-level window brings it to the front, as the shell does.
    if (!wasVisible || Windows().active != window.handle)
        host::ActivateWindow(window.handle);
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
    if (host::Device().failures.windowClass && lpWndClass->hInstance) {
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
    host::DeviceCall call("RegisterClassW", wc.style, wc.lpfnWndProc, wc.cbClsExtra, wc.cbWndExtra, wc.hInstance, wc.hIcon,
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
    host::DeviceCall call("UnregisterClassW", lpClassName, hInstance);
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
    if (host::Device().failures.mainWindow && !child && windowClass->instance) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return NULL;
    }
    if (host::Device().failures.editControl && EqualIgnoringCase(windowClass->name, u"edit")) {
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
        // The device's default place and size for a top-level window is the
        // work area: the screen less the title line and the soft-key row.
        RECT area = WorkArea();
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
    if (!SendMessageW(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create))) {
        SendNcDestroyAndRemove(handle);
        if (published)
            host::NotifyTopLevelChanged(handle);
        return NULL;
    }
    // Only -1 from WM_CREATE refuses the window; it then gets WM_NCDESTROY
    // but no WM_DESTROY, as on Win32.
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
    host::DeviceCall call("CreateWindowExW", dwExStyle, lpClassName, lpWindowName, dwStyle, X, Y, nWidth, nHeight,
                          hWndParent, hMenu, hInstance, lpParam);
    return call.Returns(ServeCreateWindowExW(dwExStyle, lpClassName, lpWindowName, dwStyle, X, Y, nWidth, nHeight, hWndParent, hMenu, hInstance, lpParam));
}

namespace {
BOOL ServeDestroyWindow(HWND hWnd)
{
    Window* window = FindOrFail(hWnd);
    if (!window)
        return FALSE;
    if (window->destroying)
        return TRUE;
    bool topLevel = IsTopLevel(*window);

    // Owned pop-ups (the soft-key bar, a message box) go first.
    if (topLevel) {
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
    if (windows.focus && windows.IsDescendant(windows.focus, hWnd))
        windows.focus = nullptr;
    bool wasActive = windows.active == hWnd;
    if (wasActive)
        windows.active = nullptr;

    SendDestroy(hWnd);
    SendNcDestroyAndRemove(hWnd);
    if (topLevel)
        host::NotifyTopLevelChanged(hWnd);

    // The next visible top-level window, if any, becomes the active one.
    if (wasActive) {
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
    host::DeviceCall call("DestroyWindow", hWnd);
    return call.Returns(ServeDestroyWindow(hWnd));
}

BOOL WINAPI IsWindow(HWND hWnd)
{
    host::DeviceCall call("IsWindow", hWnd);
    return call.Returns(Windows().Find(hWnd) != nullptr);
}

namespace {
BOOL ServeIsWindowVisible(HWND hWnd)
{
    for (const Window* window = Windows().Find(hWnd); window; window = Windows().Find(window->parent)) {
        if (!(window->style & WS_VISIBLE))
            return FALSE;
        if (!window->parent)
            return TRUE;
    }
    return FALSE;
}
}  // namespace

BOOL WINAPI IsWindowVisible(HWND hWnd)
{
    host::DeviceCall call("IsWindowVisible", hWnd);
    return call.Returns(ServeIsWindowVisible(hWnd));
}

namespace {
HWND ServeGetParent(HWND hWnd)
{
    const Window* window = FindOrFail(hWnd);
    if (!window)
        return NULL;
    return window->parent ? window->parent : window->owner;
}
}  // namespace

HWND WINAPI GetParent(HWND hWnd)
{
    host::DeviceCall call("GetParent", hWnd);
    return call.Returns(ServeGetParent(hWnd));
}

namespace {
HWND ServeGetDlgItem(HWND hDlg, int nIDDlgItem)
{
    const Window* window = FindOrFail(hDlg);
    if (!window)
        return NULL;
    for (HWND child : window->children) {
        const Window* c = Windows().Find(child);
        if (c && c->controlId == static_cast<UINT_PTR>(nIDDlgItem))
            return child;
    }
    return NULL;
}
}  // namespace

HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem)
{
    host::DeviceCall call("GetDlgItem", hDlg, nIDDlgItem);
    return call.Returns(ServeGetDlgItem(hDlg, nIDDlgItem));
}

namespace {
int ServeGetDlgCtrlID(HWND hWnd)
{
    const Window* window = FindOrFail(hWnd);
    return window && window->parent ? static_cast<int>(window->controlId) : 0;
}
}  // namespace

int WINAPI GetDlgCtrlID(HWND hWnd)
{
    host::DeviceCall call("GetDlgCtrlID", hWnd);
    return call.Returns(ServeGetDlgCtrlID(hWnd));
}

namespace {
BOOL ServeShowWindow(HWND hWnd, int nCmdShow)
{
    Window* window = FindOrFail(hWnd);
    if (!window)
        return FALSE;
    BOOL wasVisible = (window->style & WS_VISIBLE) ? TRUE : FALSE;
    if (nCmdShow == SW_HIDE) {
        window->style &= ~WS_VISIBLE;
        return wasVisible;
    }
    if (IsTopLevel(*window) && nCmdShow != SW_SHOWNA)
        ShowTopLevel(*window);
    else {
        window->style |= WS_VISIBLE;
        Invalidate(*window);
    }
    return wasVisible;
}
}  // namespace

BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow)
{
    host::DeviceCall call("ShowWindow", hWnd, nCmdShow);
    return call.Returns(ServeShowWindow(hWnd, nCmdShow));
}

namespace {
BOOL ServeUpdateWindow(HWND hWnd)
{
    Window* window = FindOrFail(hWnd);
    if (!window)
        return FALSE;
    // Screens draw from the window records themselves; painting is done.
    window->needsPaint = false;
    return TRUE;
}
}  // namespace

BOOL WINAPI UpdateWindow(HWND hWnd)
{
    host::DeviceCall call("UpdateWindow", hWnd);
    return call.Returns(ServeUpdateWindow(hWnd));
}

namespace {
BOOL ServeInvalidateRect(HWND hWnd, const RECT*, BOOL)
{
    // A null window means every window: the screen redraws whatever changed.
    if (!hWnd)
        return TRUE;
    Window* window = FindOrFail(hWnd);
    if (!window)
        return FALSE;
    Invalidate(*window);
    return TRUE;
}
}  // namespace

BOOL WINAPI InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase)
{
    host::DeviceCall call("InvalidateRect", hWnd, lpRect, bErase);
    return call.Returns(ServeInvalidateRect(hWnd, lpRect, bErase));
}

namespace {
BOOL ServeGetClientRect(HWND hWnd, LPRECT lpRect)
{
    const Window* window = FindOrFail(hWnd);
    if (!window || !lpRect) {
        if (window)
            SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *lpRect = RECT{0, 0, window->rect.right - window->rect.left, window->rect.bottom - window->rect.top};
    return TRUE;
}
}  // namespace

BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect)
{
    host::DeviceCall call("GetClientRect", hWnd, lpRect);
    return call.Returns(ServeGetClientRect(hWnd, lpRect));
}

namespace {
BOOL ServeGetWindowRect(HWND hWnd, LPRECT lpRect)
{
    const Window* window = FindOrFail(hWnd);
    if (!window || !lpRect)
        return FALSE;
    RECT rect = window->rect;
    // Children are placed in their parent's client area; report screen cells.
    for (const Window* parent = Windows().Find(window->parent); parent; parent = Windows().Find(parent->parent)) {
        LONG dx = parent->rect.left, dy = parent->rect.top;
        rect.left += dx, rect.right += dx, rect.top += dy, rect.bottom += dy;
    }
    *lpRect = rect;
    return TRUE;
}
}  // namespace

BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect)
{
    host::DeviceCall call("GetWindowRect", hWnd, lpRect);
    return call.Returns(ServeGetWindowRect(hWnd, lpRect));
}

namespace {
BOOL ServeMoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL)
{
    Window* window = FindOrFail(hWnd);
    if (!window)
        return FALSE;
    const int width = std::max(nWidth, 0), height = std::max(nHeight, 0);
    window->rect = RECT{X, Y, X + width, Y + height};
    Invalidate(*window);
    // The client area is the whole window: no frame takes a part of it.
    SendMessageW(hWnd, WM_SIZE, 0, MAKELPARAM(width, height));
    return TRUE;
}
}  // namespace

BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint)
{
    host::DeviceCall call("MoveWindow", hWnd, X, Y, nWidth, nHeight, bRepaint);
    return call.Returns(ServeMoveWindow(hWnd, X, Y, nWidth, nHeight, bRepaint));
}

namespace {
BOOL ServeEnableWindow(HWND hWnd, BOOL bEnable)
{
    Window* window = FindOrFail(hWnd);
    if (!window)
        return FALSE;
    BOOL wasDisabled = window->enabled ? FALSE : TRUE;
    window->enabled = bEnable != FALSE;
    if (!window->enabled && Windows().focus && Windows().IsDescendant(Windows().focus, hWnd))
        SetFocus(NULL);
    SendMessageW(hWnd, WM_ENABLE, bEnable ? TRUE : FALSE, 0);
    return wasDisabled;
}
}  // namespace

BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable)
{
    host::DeviceCall call("EnableWindow", hWnd, bEnable);
    return call.Returns(ServeEnableWindow(hWnd, bEnable));
}

namespace {
BOOL ServeIsWindowEnabled(HWND hWnd)
{
    const Window* window = Windows().Find(hWnd);
    return window && window->enabled ? TRUE : FALSE;
}
}  // namespace

BOOL WINAPI IsWindowEnabled(HWND hWnd)
{
    host::DeviceCall call("IsWindowEnabled", hWnd);
    return call.Returns(ServeIsWindowEnabled(hWnd));
}

namespace {
LONG ServeGetWindowLongW(HWND hWnd, int nIndex)
{
    const Window* window = FindOrFail(hWnd);
    if (!window)
        return 0;
    switch (nIndex) {
    case GWL_STYLE:
        return static_cast<LONG>(window->style);
    case GWL_EXSTYLE:
        return static_cast<LONG>(window->exStyle);
    case GWL_ID:
        return static_cast<LONG>(window->controlId);
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
}
}  // namespace

LONG WINAPI GetWindowLongW(HWND hWnd, int nIndex)
{
    host::DeviceCall call("GetWindowLongW", hWnd, nIndex);
    return call.Returns(ServeGetWindowLongW(hWnd, nIndex));
}

namespace {
LRESULT ServeDefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    Window* window = Windows().Find(hWnd);
    if (!window)
        return 0;
    switch (Msg) {
    case WM_NCCREATE: {
        auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        if (create && create->lpszName && !IS_INTRESOURCE(create->lpszName))
            window->text = create->lpszName;
        return TRUE;
    }
    case WM_SETTEXT:
        window->text = ViewOf(reinterpret_cast<LPCWSTR>(lParam));
        Invalidate(*window);
        if (IsTopLevel(*window))
            host::NotifyTopLevelChanged(hWnd);
        return TRUE;
    case WM_GETTEXT: {
        auto* buffer = reinterpret_cast<WCHAR*>(lParam);
        if (!buffer || wParam == 0)
            return 0;
        size_t count = std::min<size_t>(window->text.size(), wParam - 1);
        std::copy_n(window->text.data(), count, buffer);
        buffer[count] = 0;
        return static_cast<LRESULT>(count);
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(window->text.size());
    case WM_CLOSE:
        DestroyWindow(hWnd);
        return 0;
    case WM_ACTIVATE:
        // Activation gives the window the focus, unless the focus is already
        // inside it (a child the window's own handler chose).
        if (LOWORD(wParam) != WA_INACTIVE && !Windows().IsDescendant(Windows().focus, hWnd))
            SetFocus(hWnd);
        return 0;
    default:
        return 0;
    }
}
}  // namespace

LRESULT WINAPI DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    host::DeviceCall call("DefWindowProcW", hWnd, Msg, wParam, lParam);
    return call.Returns(ServeDefWindowProcW(hWnd, Msg, wParam, lParam));
}

namespace {
BOOL ServeSetWindowTextW(HWND hWnd, LPCWSTR lpString)
{
    if (!FindOrFail(hWnd))
        return FALSE;
    return SendMessageW(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString)) ? TRUE : FALSE;
}
}  // namespace

BOOL WINAPI SetWindowTextW(HWND hWnd, LPCWSTR lpString)
{
    host::DeviceCall call("SetWindowTextW", hWnd, lpString);
    return call.Returns(ServeSetWindowTextW(hWnd, lpString));
}

namespace {
int ServeGetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount)
{
    if (!FindOrFail(hWnd) || !lpString || nMaxCount <= 0)
        return 0;
    return static_cast<int>(SendMessageW(hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount), reinterpret_cast<LPARAM>(lpString)));
}
}  // namespace

int WINAPI GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount)
{
    host::DeviceCall call("GetWindowTextW", hWnd, lpString, nMaxCount);
    return call.Returns(ServeGetWindowTextW(hWnd, lpString, nMaxCount));
}

namespace {
int ServeGetWindowTextLengthW(HWND hWnd)
{
    if (!FindOrFail(hWnd))
        return 0;
    return static_cast<int>(SendMessageW(hWnd, WM_GETTEXTLENGTH, 0, 0));
}
}  // namespace

int WINAPI GetWindowTextLengthW(HWND hWnd)
{
    host::DeviceCall call("GetWindowTextLengthW", hWnd);
    return call.Returns(ServeGetWindowTextLengthW(hWnd));
}

// The Win32 calls on a window that exists: the window tree and dialog ids,
// showing, painting and geometry, enabling, GetWindowLongW, the window text
// and the default window procedure. Each call goes into the device's call
// record (host/base/call_record.h) and is then served by its Serve...
// function.
#include "host/windows/window_manager.h"

#include "host/base/call_record.h"
#include "host/windows/activation.h"
#include "host/windows/message_queue.h"

#include <algorithm>

using host::FindOrFail;
using host::IsTopLevel;
using host::ViewOf;
using host::Window;
using host::Windows;

namespace {

void Invalidate(Window& window)
{
    window.needsPaint = true;
    window.invalidations++;
}

// A window that is already visible and active is only marked for painting. One that was hidden, or
// is not the active one, is activated as well.
void ShowTopLevel(Window& window)
{
    // Read before the next line sets the bit; afterwards every window would look as if it had been
    // visible already.
    bool wasVisible = (window.style & WS_VISIBLE) != 0;
    window.style |= WS_VISIBLE;
    Invalidate(window);
    // Showing a top-level window brings it to the front, as the shell does.
    if (!wasVisible || Windows().active != window.handle)
        host::ActivateWindow(window.handle);
}

}  // namespace

namespace {
// Walks up the parent chain: the answer is TRUE only if the window and all its ancestors have
// WS_VISIBLE. A child with the bit set inside a hidden parent is therefore not visible. Owners
// play no part.
BOOL ServeIsWindowVisible(HWND hWnd)
{
    // An unknown handle ends the loop before its first round and gives FALSE.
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
    host::ApiCall call("IsWindowVisible", hWnd);
    return call.Returns(ServeIsWindowVisible(hWnd));
}

namespace {
HWND ServeGetParent(HWND hWnd)
{
    const Window* window = FindOrFail(hWnd);
    if (!window)
        return NULL;
    // The parent wins over the owner, so an owned top-level window reports its owner. NULL means
    // either an unknown handle or a window with neither.
    return window->parent ? window->parent : window->owner;
}
}  // namespace

HWND WINAPI GetParent(HWND hWnd)
{
    host::ApiCall call("GetParent", hWnd);
    return call.Returns(ServeGetParent(hWnd));
}

namespace {
// Looks at direct children only, in the order of the children list: a grandchild is not found, and
// of two children with the same id the earlier one is returned.
HWND ServeGetDlgItem(HWND hDlg, int nIDDlgItem)
{
    const Window* window = FindOrFail(hDlg);
    if (!window)
        return NULL;
    for (HWND child : window->children) {
        const Window* c = Windows().Find(child);
        // The cast sign-extends a negative id: on a 64-bit build -1 becomes all ones in 64 bits
        // and would not match a controlId of 0xFFFFFFFF.
        if (c && c->controlId == static_cast<UINT_PTR>(nIDDlgItem))
            return child;
    }
    return NULL;
}
}  // namespace

HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem)
{
    host::ApiCall call("GetDlgItem", hDlg, nIDDlgItem);
    return call.Returns(ServeGetDlgItem(hDlg, nIDDlgItem));
}

namespace {
int ServeGetDlgCtrlID(HWND hWnd)
{
    const Window* window = FindOrFail(hWnd);
    // A window without a parent answers 0 whatever its controlId holds, so 0 does not tell an
    // unknown handle from a top-level window.
    return window && window->parent ? static_cast<int>(window->controlId) : 0;
}
}  // namespace

int WINAPI GetDlgCtrlID(HWND hWnd)
{
    host::ApiCall call("GetDlgCtrlID", hWnd);
    return call.Returns(ServeGetDlgCtrlID(hWnd));
}

namespace {
BOOL ServeShowWindow(HWND hWnd, int nCmdShow)
{
    Window* window = FindOrFail(hWnd);
    if (!window)
        return FALSE;
    // ShowWindow returns the earlier visibility, not success, so it is taken before the style
    // changes.
    BOOL wasVisible = (window->style & WS_VISIBLE) ? TRUE : FALSE;
    if (nCmdShow == SW_HIDE) {
        // Only this window's bit is cleared. The children keep theirs and count as visible again
        // once the parent is shown.
        window->style &= ~WS_VISIBLE;
        return wasVisible;
    }
    // SW_SHOWNA means show without activating, so it takes the lower branch, as child windows do
    // with every showing command.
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
    host::ApiCall call("ShowWindow", hWnd, nCmdShow);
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
    host::ApiCall call("UpdateWindow", hWnd);
    return call.Returns(ServeUpdateWindow(hWnd));
}

namespace {
// The rectangle and the erase flag go unused because the record has a single needsPaint flag:
// invalidating a narrow strip marks the whole window.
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
    host::ApiCall call("InvalidateRect", hWnd, lpRect, bErase);
    return call.Returns(ServeInvalidateRect(hWnd, lpRect, bErase));
}

namespace {
BOOL ServeGetClientRect(HWND hWnd, LPRECT lpRect)
{
    const Window* window = FindOrFail(hWnd);
    if (!window || !lpRect) {
        // ERROR_INVALID_PARAMETER is for a null rectangle on a known window; a bad handle is left
        // to FindOrFail to report.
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
    host::ApiCall call("GetClientRect", hWnd, lpRect);
    return call.Returns(ServeGetClientRect(hWnd, lpRect));
}

namespace {
// The result must be in screen coordinates, hence ScreenRect and not the stored rect, which holds
// X and Y just as MoveWindow received them.
BOOL ServeGetWindowRect(HWND hWnd, LPRECT lpRect)
{
    const Window* window = FindOrFail(hWnd);
    if (!window || !lpRect)
        return FALSE;
    *lpRect = Windows().ScreenRect(*window);
    return TRUE;
}
}  // namespace

BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect)
{
    host::ApiCall call("GetWindowRect", hWnd, lpRect);
    return call.Returns(ServeGetWindowRect(hWnd, lpRect));
}

namespace {
// The new rectangle is stored before WM_SIZE goes out, so a handler that calls GetClientRect gets
// the new size. The handler may also destroy the window, so the record is not touched after the
// send.
BOOL ServeMoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL)
{
    Window* window = FindOrFail(hWnd);
    if (!window)
        return FALSE;
    // A negative size becomes 0, which keeps right >= left and bottom >= top. WM_SIZE carries the
    // clamped values: 240 by 320 is sent as 0x014000F0, width in the low word.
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
    host::ApiCall call("MoveWindow", hWnd, X, Y, nWidth, nHeight, bRepaint);
    return call.Returns(ServeMoveWindow(hWnd, X, Y, nWidth, nHeight, bRepaint));
}

namespace {
BOOL ServeEnableWindow(HWND hWnd, BOOL bEnable)
{
    Window* window = FindOrFail(hWnd);
    if (!window)
        return FALSE;
    // EnableWindow reports whether the window was disabled before, so the old state is saved ahead
    // of the change.
    BOOL wasDisabled = window->enabled ? FALSE : TRUE;
    window->enabled = bEnable != FALSE;
    // A disabled window must not keep the keyboard, so a focus inside it is dropped before
    // WM_ENABLE is sent. From here on only the handle and locals are used, since message handlers
    // may destroy the window.
    if (!window->enabled && Windows().focus && Windows().IsDescendant(Windows().focus, hWnd))
        SetFocus(NULL);
    SendMessageW(hWnd, WM_ENABLE, bEnable ? TRUE : FALSE, 0);
    return wasDisabled;
}
}  // namespace

BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable)
{
    host::ApiCall call("EnableWindow", hWnd, bEnable);
    return call.Returns(ServeEnableWindow(hWnd, bEnable));
}

namespace {
// Tests the window's own flag only; unlike IsWindowVisible it does not look at the parents.
BOOL ServeIsWindowEnabled(HWND hWnd)
{
    const Window* window = Windows().Find(hWnd);
    return window && window->enabled ? TRUE : FALSE;
}
}  // namespace

BOOL WINAPI IsWindowEnabled(HWND hWnd)
{
    host::ApiCall call("IsWindowEnabled", hWnd);
    return call.Returns(ServeIsWindowEnabled(hWnd));
}

namespace {
// Since 0 can also be a real style or id, a caller needs the last error to tell it from a failure.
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
    host::ApiCall call("GetWindowLongW", hWnd, nIndex);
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
        // "If the window is being activated and is not minimized, the
        // DefWindowProc function sets the keyboard focus to the window", even
        // from a child that the window's own handler chose (WM_ACTIVATE,
        // CE 5.0: learn.microsoft.com/en-us/previous-versions/windows/embedded/
        // ms914105(v=msdn.10); the same words on CE 3.0, 6.0 and the desktop).
        if (LOWORD(wParam) != WA_INACTIVE && HIWORD(wParam) == 0)
            SetFocus(hWnd);
        return 0;
    default:
        return 0;
    }
}
}  // namespace

LRESULT WINAPI DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    host::ApiCall call("DefWindowProcW", hWnd, Msg, wParam, lParam);
    return call.Returns(ServeDefWindowProcW(hWnd, Msg, wParam, lParam));
}

namespace {
// The text goes through WM_SETTEXT and is not written to the record directly, so a window
// procedure can handle or refuse it; its answer becomes the result.
BOOL ServeSetWindowTextW(HWND hWnd, LPCWSTR lpString)
{
    if (!FindOrFail(hWnd))
        return FALSE;
    return SendMessageW(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString)) ? TRUE : FALSE;
}
}  // namespace

BOOL WINAPI SetWindowTextW(HWND hWnd, LPCWSTR lpString)
{
    host::ApiCall call("SetWindowTextW", hWnd, lpString);
    return call.Returns(ServeSetWindowTextW(hWnd, lpString));
}

namespace {
int ServeGetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount)
{
    // A negative count has to stop here, because as a WPARAM it would turn into an enormous buffer
    // size.
    if (!FindOrFail(hWnd) || !lpString || nMaxCount <= 0)
        return 0;
    return static_cast<int>(SendMessageW(hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount), reinterpret_cast<LPARAM>(lpString)));
}
}  // namespace

int WINAPI GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount)
{
    host::ApiCall call("GetWindowTextW", hWnd, lpString, nMaxCount);
    return call.Returns(ServeGetWindowTextW(hWnd, lpString, nMaxCount));
}

namespace {
int ServeGetWindowTextLengthW(HWND hWnd)
{
    if (!FindOrFail(hWnd))
        return 0;
    // The length leaves out the NUL, so a buffer for GetWindowTextW needs one unit more.
    return static_cast<int>(SendMessageW(hWnd, WM_GETTEXTLENGTH, 0, 0));
}
}  // namespace

int WINAPI GetWindowTextLengthW(HWND hWnd)
{
    host::ApiCall call("GetWindowTextLengthW", hWnd);
    return call.Returns(ServeGetWindowTextLengthW(hWnd));
}

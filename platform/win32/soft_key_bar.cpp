#include "soft_key_bar.h"

#include <algorithm>

namespace desktop {

namespace {

constexpr wchar_t kBarClass[] = L"PellworthSoftKeyBar";
// The subclass that keeps the owner and its bar together.
constexpr UINT_PTR kOwnerSubclassId = 0x534B;  // "SK"
// The owner's property that names its bar, for the soft-key keys.
constexpr wchar_t kBarProperty[] = L"PellworthSoftKeyBar";
// Room around a key's label, in pixels.
constexpr int kLabelPadding = 10;
// Posted to a bar once it or a key has painted: its picture on the owner's
// strip is brought up to date.
constexpr UINT kCopyToOwner = WM_USER + 1;

HINSTANCE LayerInstance()
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&LayerInstance), &module);
    return module;
}

HFONT KeyFont() { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

// A key is one line of the key font with some room around it.
int MeasureBarHeight()
{
    int height = GetSystemMetrics(SM_CYMENU);
    if (HDC screen = GetDC(nullptr)) {
        HGDIOBJ previous = SelectObject(screen, KeyFont());
        TEXTMETRICW metrics{};
        if (GetTextMetricsW(screen, &metrics))
            height = metrics.tmHeight + kLabelPadding;
        SelectObject(screen, previous);
        ReleaseDC(nullptr, screen);
    }
    return height;
}

int BarHeight()
{
    static const int height = MeasureBarHeight();
    return height;
}

HWND OwnerOf(HWND bar) { return GetWindow(bar, GW_OWNER); }

// The keys share the bar's width equally.
void LayOutKeys(HWND bar)
{
    RECT area{};
    GetClientRect(bar, &area);
    int count = 0;
    for (HWND key = GetWindow(bar, GW_CHILD); key; key = GetWindow(key, GW_HWNDNEXT))
        ++count;
    if (count == 0)
        return;
    const int width = (area.right - area.left) / count;
    int index = 0;
    for (HWND key = GetWindow(bar, GW_CHILD); key; key = GetWindow(key, GW_HWNDNEXT), ++index) {
        const int left = index * width;
        const int right = index == count - 1 ? area.right : left + width;
        MoveWindow(key, left, 0, right - left, area.bottom, TRUE);
    }
}

// The bar's picture, drawn by the owner on the strip under the bar. Where the
// system keeps the windows' stacking apart from the window list (Wine's own
// virtual desktop, whose windows are X11 windows it stacks itself), it raises
// the owner over the bar when the owner, or a window in it, takes the focus,
// and the list follows; the strip then shows what the owner drew there,
// which is the bar, rather than the report beneath. So that nothing of the
// owner's draws over the picture, its children are clipped out of the strip
// (a window region each); elsewhere the bar covers the strip, and the
// clipped part of a child could not be seen anyway.
// Set while the bar is printed for its copy, whose keys' drawing asks for
// no copy of its own.
thread_local bool g_copying = false;

// The strip under the bar, in the owner's client coordinates.
RECT StripOf(HWND owner)
{
    RECT client{};
    GetClientRect(owner, &client);
    client.top = std::max(client.top, client.bottom - BarHeight());
    return client;
}

// Each child of the owner shows everywhere but on the strip.
void ClipChildrenOutOfStrip(HWND owner)
{
    const RECT strip = StripOf(owner);
    for (HWND child = GetWindow(owner, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT place{}, under{};
        GetWindowRect(child, &place);
        MapWindowPoints(nullptr, owner, reinterpret_cast<POINT*>(&place), 2);
        if (!IntersectRect(&under, &place, &strip))
            continue;
        OffsetRect(&under, -place.left, -place.top);
        HRGN shown = CreateRectRgn(0, 0, place.right - place.left, place.bottom - place.top);
        HRGN cut = CreateRectRgnIndirect(&under);
        HRGN current = CreateRectRgn(0, 0, 0, 0);
        if (shown && cut && current && CombineRgn(shown, shown, cut, RGN_DIFF) != ERROR) {
            // Set again only when it changes: setting it redraws the child.
            const bool same = GetWindowRgn(child, current) != ERROR && EqualRgn(current, shown);
            if (!same && SetWindowRgn(child, shown, TRUE))
                shown = nullptr;  // the system's now
        }
        for (HRGN region : {shown, cut, current})
            if (region)
                DeleteObject(region);
    }
}

// Over the bottom strip of the owner's client area while the owner shows,
// hidden otherwise.
void PlaceBar(HWND owner, HWND bar)
{
    const RECT strip = StripOf(owner);
    POINT at{strip.left, strip.top};
    ClientToScreen(owner, &at);
    const bool shown = IsWindowVisible(owner) && !IsIconic(owner);
    SetWindowPos(bar, nullptr, at.x, at.y, strip.right - strip.left, strip.bottom - strip.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | (shown ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
    ClipChildrenOutOfStrip(owner);
}

void CopyBarToOwner(HWND owner, HWND bar)
{
    if (!IsWindowVisible(bar) || g_copying)
        return;
    RECT place{};
    GetWindowRect(bar, &place);
    MapWindowPoints(nullptr, owner, reinterpret_cast<POINT*>(&place), 2);
    const int width = place.right - place.left, height = place.bottom - place.top;
    // A cache DC of its own: the owner's class may keep one DC for the
    // window (CS_OWNDC), which its children draw with as well.
    HDC target = GetDCEx(owner, nullptr, DCX_CACHE | DCX_CLIPCHILDREN);
    if (!target)
        return;
    HDC picture = CreateCompatibleDC(target);
    HBITMAP bitmap = picture ? CreateCompatibleBitmap(target, width, height) : nullptr;
    if (bitmap) {
        HGDIOBJ previous = SelectObject(picture, bitmap);
        g_copying = true;
        SendMessageW(bar, WM_PRINT, reinterpret_cast<WPARAM>(picture),
                     PRF_CLIENT | PRF_NONCLIENT | PRF_ERASEBKGND | PRF_CHILDREN);
        g_copying = false;
        BitBlt(target, place.left, place.top, width, height, picture, 0, 0, SRCCOPY);
        SelectObject(picture, previous);
        DeleteObject(bitmap);
    }
    if (picture)
        DeleteDC(picture);
    ReleaseDC(owner, target);
}

LRESULT CALLBACK OwnerSubclassProc(HWND owner, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                   DWORD_PTR barData)
{
    HWND bar = reinterpret_cast<HWND>(barData);
    switch (message) {
    case WM_WINDOWPOSCHANGED: {
        const LRESULT result = DefSubclassProc(owner, message, wParam, lParam);
        if (IsWindow(bar))
            PlaceBar(owner, bar);
        return result;
    }
    case WM_PAINT: {
        const LRESULT result = DefSubclassProc(owner, message, wParam, lParam);
        if (IsWindow(bar))
            CopyBarToOwner(owner, bar);
        return result;
    }
    case WM_PARENTNOTIFY:
        // A child made after the bar is clipped out of its strip too.
        if (LOWORD(wParam) == WM_CREATE && IsWindow(bar))
            ClipChildrenOutOfStrip(owner);
        break;
    case WM_NCHITTEST: {
        // A click on the bar's picture goes to the bar beneath.
        RECT place{};
        const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (IsWindow(bar) && IsWindowVisible(bar) && GetWindowRect(bar, &place) && PtInRect(&place, at))
            return HTTRANSPARENT;
        break;
    }
    case WM_NCDESTROY:
        RemovePropW(owner, kBarProperty);
        RemoveWindowSubclass(owner, OwnerSubclassProc, id);
        break;
    }
    return DefSubclassProc(owner, message, wParam, lParam);
}

// The keys drawn into a picture of the bar, each in its place. A system's
// default WM_PRINT may leave child windows out (Wine's does), and a picture
// of the bar without its labels would be a blank strip.
void PrintKeys(HWND bar, HDC target, LPARAM flags)
{
    for (HWND key = GetWindow(bar, GW_CHILD); key; key = GetWindow(key, GW_HWNDNEXT)) {
        if (!IsWindowVisible(key))
            continue;
        RECT place{};
        GetWindowRect(key, &place);
        MapWindowPoints(nullptr, bar, reinterpret_cast<POINT*>(&place), 2);
        const int saved = SaveDC(target);
        OffsetViewportOrgEx(target, place.left, place.top, nullptr);
        IntersectClipRect(target, 0, 0, place.right - place.left, place.bottom - place.top);
        SendMessageW(key, WM_PRINT, reinterpret_cast<WPARAM>(target),
                     (flags | PRF_CLIENT | PRF_NONCLIENT | PRF_ERASEBKGND) & ~(PRF_CHECKVISIBLE | PRF_OWNED));
        RestoreDC(target, saved);
    }
}

LRESULT CALLBACK BarWindowProc(HWND bar, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PRINT: {
        const LRESULT result = DefWindowProcW(bar, message, wParam, lParam & ~PRF_CHILDREN);
        if (lParam & PRF_CHILDREN)
            PrintKeys(bar, reinterpret_cast<HDC>(wParam), lParam);
        return result;
    }
    case WM_SIZE:
        LayOutKeys(bar);
        return 0;
    case WM_PAINT:
    case WM_CTLCOLORBTN: {
        // Whenever the bar or a key is drawn, its picture on the owner is
        // drawn again once that is done.
        const LRESULT result = DefWindowProcW(bar, message, wParam, lParam);
        if (!g_copying)
            PostMessageW(bar, kCopyToOwner, 0, 0);
        return result;
    }
    case kCopyToOwner: {
        MSG more{};
        // Posted once a key's paint: one copy is enough for them all.
        while (PeekMessageW(&more, bar, kCopyToOwner, kCopyToOwner, PM_REMOVE)) {
        }
        CopyBarToOwner(OwnerOf(bar), bar);
        return 0;
    }
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED) {
            HWND owner = OwnerOf(bar);
            // A click leaves the activation where it was, as a key press on
            // the phone does; and a disabled owner (a message box is up)
            // takes no commands.
            if (GetActiveWindow() == bar)
                SetActiveWindow(owner);
            if (IsWindowEnabled(owner))
                SendMessageW(owner, WM_COMMAND, MAKEWPARAM(LOWORD(wParam), 0), 0);
            return 0;
        }
        break;
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    }
    return DefWindowProcW(bar, message, wParam, lParam);
}

// The phone's soft keys reach programs as the codes of F1 and F2 (the left
// and the right key); on a desktop keyboard those keys press them. The key
// goes to the window with the focus, so a hook on the owner's thread takes it
// first, while a window with a bar is the active one; a message box (its
// owner disabled, or itself active) gets no soft key.
LRESULT CALLBACK SoftKeyHook(int code, WPARAM key, LPARAM flags)
{
    if (code != HC_ACTION || (key != VK_F1 && key != VK_F2))
        return CallNextHookEx(nullptr, code, key, flags);
    HWND owner = GetActiveWindow();
    HWND bar = owner ? static_cast<HWND>(GetPropW(owner, kBarProperty)) : nullptr;
    if (!bar || !IsWindow(bar))
        return CallNextHookEx(nullptr, code, key, flags);
    HWND softKey = GetWindow(bar, GW_CHILD);
    if (softKey && key == VK_F2)
        softKey = GetWindow(softKey, GW_HWNDNEXT);
    // One press a key stroke: not its release, nor the repeats while it is held.
    const bool pressed = (flags & (LPARAM{1} << 31)) == 0 && (flags & (LPARAM{1} << 30)) == 0;
    if (pressed && softKey && IsWindowEnabled(softKey) && IsWindowEnabled(owner))
        SendMessageW(owner, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(softKey), 0), 0);
    return 1;
}

// Once a thread, for the thread's life: its bars come and go, the hook stays.
bool HookSoftKeys()
{
    thread_local const HHOOK hook = SetWindowsHookExW(WH_KEYBOARD, SoftKeyHook, nullptr, GetCurrentThreadId());
    return hook != nullptr;
}

bool RegisterBarClass(HINSTANCE instance)
{
    WNDCLASSW bar{};
    bar.lpfnWndProc = BarWindowProc;
    bar.hInstance = instance;
    bar.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    bar.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    bar.lpszClassName = kBarClass;
    return RegisterClassW(&bar) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

HWND CreateSoftKeyBar(HWND owner, std::span<const SoftKey> keys)
{
    HINSTANCE instance = LayerInstance();
    if (!RegisterBarClass(instance) || !HookSoftKeys())
        return nullptr;
    HWND bar = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kBarClass, nullptr, WS_POPUP | WS_CLIPCHILDREN, 0,
                               0, 0, 0, owner, nullptr, instance, nullptr);
    if (!bar)
        return nullptr;
    for (const SoftKey& key : keys) {
        HWND button = CreateWindowExW(0, L"BUTTON", key.label.c_str(), WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 0,
                                      0, bar, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(key.command)), instance,
                                      nullptr);
        if (!button) {
            DestroyWindow(bar);
            return nullptr;
        }
        SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(KeyFont()), FALSE);
        EnableWindow(button, key.enabled);
    }
    if (!SetWindowSubclass(owner, OwnerSubclassProc, kOwnerSubclassId, reinterpret_cast<DWORD_PTR>(bar)) ||
        !SetPropW(owner, kBarProperty, bar)) {
        RemoveWindowSubclass(owner, OwnerSubclassProc, kOwnerSubclassId);
        DestroyWindow(bar);
        return nullptr;
    }
    PlaceBar(owner, bar);
    return bar;
}

}  // namespace desktop

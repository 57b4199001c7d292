/*
 * Runs modal message boxes on a stack of open boxes. MessageBoxW creates the window, pushes its
 * record and pumps messages in a nested loop; the window procedure only stores an answer in that
 * record, and the loop, on its next pass, sees it and tears the box down. The observer and the
 * dismiss call let other code watch and answer the top box.
 */
#include "host/controls/message_box.h"

#include "host/controls/system_classes.h"
#include "host/base/call_record.h"
#include "host/base/phone.h"
#include "host/windows/window_manager.h"

#include <vector>

namespace host {

namespace {

struct OpenBox {
    MessageBoxInfo info;
    // Zero means unanswered, which works because IDOK and IDCANCEL are both nonzero.
    int result = 0;
};

// Boxes can nest (a tick's handler may open one while another is up).
std::vector<OpenBox> g_boxes;
std::function<void(const MessageBoxInfo&)> g_observer;

// The pointer goes into the vector, so opening or closing a box may invalidate it.
OpenBox* BoxOf(HWND box)
{
    for (OpenBox& open : g_boxes)
        if (open.info.box == box)
            return &open;
    return nullptr;
}

}  // namespace

// For example, type 0x31 masks to 0x30, MB_ICONEXCLAMATION, and gives "warning".
const char* MessageBoxIconKind(UINT type)
{
    // The icon is the type's second hex digit, one of four or none.
    switch (type & 0xF0) {
    case MB_ICONHAND:
        return "error";
    case MB_ICONEXCLAMATION:
        return "warning";
    case MB_ICONINFORMATION:
        return "info";
    case MB_ICONQUESTION:
        return "question";
    default:
        return nullptr;
    }
}

void SetMessageBoxObserver(std::function<void(const MessageBoxInfo&)> observer) { g_observer = std::move(observer); }

const MessageBoxInfo* OpenMessageBox() { return g_boxes.empty() ? nullptr : &g_boxes.back().info; }

void DismissMessageBox()
{
    // Posted, not stored directly, so that a loop waiting in GetMessageW wakes up.
    if (!g_boxes.empty())
        PostMessageW(g_boxes.back().info.box, WM_COMMAND, IDOK, 0);
}

LRESULT CALLBACK MessageBoxWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null while CreateWindowExW is still running, since the box is recorded only afterwards; such
    // messages get default handling.
    OpenBox* open = BoxOf(hWnd);
    switch (message) {
    case WM_COMMAND:
        if (open && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
            open->result = LOWORD(wParam);
            return 0;
        }
        break;
    case WM_KEYDOWN:
        if (open && (wParam == VK_RETURN || wParam == VK_F1 || wParam == VK_ESCAPE)) {
            open->result = wParam == VK_ESCAPE ? IDCANCEL : IDOK;
            return 0;
        }
        break;
    }
    return DefWindowProcW(hWnd, message, wParam, lParam);
}

}  // namespace host

namespace {
int ServeMessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType)
{
    host::WindowManager& windows = host::Windows();
    // A child handle resolves to its top-level window; a null or unknown one leaves the box
    // without an owner, and nothing is disabled.
    HWND owner = windows.Find(hWnd) ? windows.TopLevelOf(hWnd) : nullptr;
    HWND box = CreateWindowExW(0, host::kMessageBoxClass, lpCaption ? lpCaption : u"Error", WS_POPUP, CW_USEDEFAULT,
                               0, CW_USEDEFAULT, 0, owner, NULL, NULL, NULL);
    if (!box)
        return 0;

    host::MessageBoxInfo info{box, owner, lpCaption ? lpCaption : u"Error", lpText ? lpText : u"", uType};
    host::g_boxes.push_back(host::OpenBox{info, 0});
    // The owner takes no input while its box is up.
    if (owner)
        EnableWindow(owner, FALSE);
    ShowWindow(box, SW_SHOW);
    // The observer may already dismiss the box: the posted command waits for the loop below.
    if (host::g_observer)
        host::g_observer(info);

    // The box's own loop: everything keeps being delivered, the owner's timer
    // ticks included, until the box is answered.
    int result = 0;
    MSG message;
    for (;;) {
        // Looked up again on each pass, because a nested box opened during dispatch can reallocate
        // the vector.
        host::OpenBox* open = host::BoxOf(box);
        if (!open || open->result != 0 || !IsWindow(box)) {
            // A box destroyed without an answer counts as cancelled.
            result = open && open->result ? open->result : IDCANCEL;
            break;
        }
        BOOL got = GetMessageW(&message, NULL, 0, 0);
        if (got == 0) {
            // The quit message ends the box; the outer loop must see it too.
            PostQuitMessage(static_cast<int>(message.wParam));
            result = IDCANCEL;
            break;
        }
        if (got == -1)
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }

    std::erase_if(host::g_boxes, [&](const host::OpenBox& open) { return open.info.box == box; });
    if (owner && IsWindow(owner))
        EnableWindow(owner, TRUE);
    if (IsWindow(box))
        DestroyWindow(box);
    return result;
}
}  // namespace

int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType)
{
    host::ApiCall call("MessageBoxW", hWnd, lpText, lpCaption, uType);
    return call.Returns(ServeMessageBoxW(hWnd, lpText, lpCaption, uType));
}

// The host device's windows: classes, the window records, their tree of
// parents, children and owners, and the active and focus windows. The
// Win32 calls in window_lifetime.cpp, window_state.cpp, activation.cpp and
// the controls work on this one record of the process's windows.
#pragma once

#include "device.h"
#include "host/text/case_fold.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace host {

struct WindowClass {
    ATOM atom = 0;
    std::u16string name;
    UINT style = 0;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;  // null for the device's own classes
    HBRUSH background = nullptr;
};

struct Window {
    HWND handle = nullptr;
    const WindowClass* windowClass = nullptr;
    std::u16string text;
    DWORD style = 0;
    DWORD exStyle = 0;
    RECT rect{};           // in the parent's client coordinates; screen cells for top-level windows
    HWND parent = nullptr; // children only
    HWND owner = nullptr;  // owned pop-ups only (the soft-key bar, message boxes)
    HWND lastActivePopup = nullptr;  // owners only: the owned pop-up that was active last
    std::vector<HWND> children;
    UINT_PTR controlId = 0;
    HINSTANCE instance = nullptr;
    bool enabled = true;
    bool destroying = false;
    bool needsPaint = false;
    // Counted at every invalidation, so that each painter of the screen
    // knows what was invalidated since it last painted (needsPaint is the
    // program's, and UpdateWindow clears it).
    uint64_t invalidations = 0;
};

// Every window of the process, by handle. Handles are even, never null and
// never reused, so a stale handle stays invalid for the life of the process.
class WindowManager {
public:
    Window* Find(HWND handle);
    const Window* Find(HWND handle) const;
    Window& Add(std::unique_ptr<Window> window);
    void Remove(HWND handle);

    const WindowClass* FindClass(std::u16string_view name, HINSTANCE instance) const;
    const WindowClass* FindClass(ATOM atom) const;
    ATOM AddClass(WindowClass windowClass);
    bool RemoveClass(std::u16string_view name, HINSTANCE instance);

    // Top-level windows, oldest first.
    std::vector<HWND> TopLevelWindows() const;
    // The same into `handles`, which keeps its storage.
    void TopLevelWindows(std::vector<HWND>& handles) const;
    // The main window, as the system sees it: the oldest top-level window
    // that no other window owns. Null if there is none.
    HWND MainWindow() const;
    bool IsDescendant(HWND window, HWND ancestor) const;
    // Where the window is in screen cells, as GetWindowRect answers:
    // children are placed in their parent's client area.
    RECT ScreenRect(const Window& window) const;
    HWND TopLevelOf(HWND window) const;

    HWND active = nullptr;
    HWND focus = nullptr;
    // Bumped at every activation, so a screen can repaint when a window comes
    // to the front even if nothing in it changed.
    uint64_t activations = 0;

private:
    std::vector<std::unique_ptr<Window>> windows_;  // oldest first, so in handle order
    std::vector<std::unique_ptr<WindowClass>> classes_;
    uintptr_t nextHandle_ = 0x10010;
    ATOM nextAtom_ = 0xC000;
};

// The process's windows; the first call makes an empty record, with none of
// the device's own classes (the device registers those when it starts).
WindowManager& Windows();
void ResetWindows();

bool IsTopLevel(const Window& window);
// The window, or null with ERROR_INVALID_WINDOW_HANDLE as the last error.
Window* FindOrFail(HWND handle);
// A null string reads as empty.
std::u16string_view ViewOf(LPCWSTR text);

// Called when a top-level window appears, changes its title or goes, so the
// copies' registry can be kept current.
using TopLevelObserver = std::function<void(HWND, const Window*)>;
void SetTopLevelObserver(TopLevelObserver observer);
void NotifyTopLevelChanged(HWND handle);

}  // namespace host

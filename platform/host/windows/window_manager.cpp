// The process's record of windows and classes: handles, the window tree and
// the observer that keeps the copies' registry current.
#include "host/windows/window_manager.h"

#include <algorithm>
#include <utility>

namespace host {

namespace {

// Windows are kept in a map by rising handle, so walking it gives the order of creation. Parents,
// children and owners refer to each other by handle, and a look-up turns a handle into a record or
// null. Adding and removing keep the parent's child list in step, but send no messages and tell no
// observer: the callers do both, in the order they need.
WindowManager* g_windows = nullptr;
// Held apart from the record, so it stays set when the windows are reset.
TopLevelObserver g_topLevelObserver;

}  // namespace

Window* FindOrFail(HWND handle)
{
    Window* window = Windows().Find(handle);
    if (!window)
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return window;
}

std::u16string_view ViewOf(LPCWSTR text)
{
    return text ? std::u16string_view(text) : std::u16string_view();
}

// Only the style decides, so owned pop-ups count as top-level too.
bool IsTopLevel(const Window& window) { return (window.style & WS_CHILD) == 0; }

WindowManager& Windows()
{
    if (!g_windows)
        g_windows = new WindowManager();
    return *g_windows;
}

// Records are dropped without any message, and every pointer or reference to a window or class
// ends here. The next call of Windows() makes a new, empty record.
void ResetWindows()
{
    delete g_windows;
    g_windows = nullptr;
}

void SetTopLevelObserver(TopLevelObserver observer) { g_topLevelObserver = std::move(observer); }

void NotifyTopLevelChanged(HWND handle)
{
    // After a removal the look-up gives null, which tells the observer that the window has gone.
    // The test is needed because calling an empty std::function throws.
    if (g_topLevelObserver)
        g_topLevelObserver(handle, Windows().Find(handle));
}

Window* WindowManager::Find(HWND handle)
{
    return const_cast<Window*>(std::as_const(*this).Find(handle));
}

const Window* WindowManager::Find(HWND handle) const
{
    // A handful of windows, in the order of their handles: a look along
    // them costs less than a tree's.
    for (const auto& window : windows_)
        if (window->handle == handle)
            return window.get();
    return nullptr;
}

RECT WindowManager::ScreenRect(const Window& window) const
{
    RECT rect = window.rect;
    // Adds each ancestor's corner in turn: a child at {2, 3, 10, 4} in a top-level window whose
    // corner is (0, 1) lands at {2, 4, 10, 5}. Owners add nothing.
    for (const Window* parent = Find(window.parent); parent; parent = Find(parent->parent)) {
        LONG dx = parent->rect.left, dy = parent->rect.top;
        rect.left += dx, rect.right += dx, rect.top += dy, rect.bottom += dy;
    }
    return rect;
}

Window& WindowManager::Add(std::unique_ptr<Window> window)
{
    uintptr_t value = nextHandle_;
    nextHandle_ += 0x10;
    window->handle = reinterpret_cast<HWND>(value);
    Window& added = *window;
    windows_.push_back(std::move(window));  // handles only grow: the order holds
    if (Window* parent = Find(added.parent))
        parent->children.push_back(added.handle);
    return added;
}

void WindowManager::Remove(HWND handle)
{
    Window* window = Find(handle);
    if (!window)
        return;
    if (Window* parent = Find(window->parent))
        std::erase(parent->children, handle);
    if (active == handle)
        active = nullptr;
    if (focus == handle)
        focus = nullptr;
    std::erase_if(windows_, [handle](const auto& held) { return held->handle == handle; });
}

const WindowClass* WindowManager::FindClass(std::u16string_view name, HINSTANCE instance) const
{
    // A class of the asked instance wins at once; a device class is only remembered, so the order
    // of registration does not matter.
    const WindowClass* systemClass = nullptr;
    for (const auto& windowClass : classes_) {
        if (!EqualIgnoringCase(windowClass->name, name))
            continue;
        if (windowClass->instance == instance)
            return windowClass.get();
        if (windowClass->instance == nullptr)
            systemClass = windowClass.get();
    }
    return systemClass;
}

const WindowClass* WindowManager::FindClass(ATOM atom) const
{
    for (const auto& windowClass : classes_)
        if (windowClass->atom == atom)
            return windowClass.get();
    return nullptr;
}

ATOM WindowManager::AddClass(WindowClass windowClass)
{
    windowClass.atom = nextAtom_++;
    // Windows point to their class, so each class is allocated by itself and keeps its address
    // when the vector grows.
    classes_.push_back(std::make_unique<WindowClass>(std::move(windowClass)));
    return classes_.back()->atom;
}

bool WindowManager::RemoveClass(std::u16string_view name, HINSTANCE instance)
{
    auto it = std::find_if(classes_.begin(), classes_.end(), [&](const auto& windowClass) {
        return windowClass->instance == instance && EqualIgnoringCase(windowClass->name, name);
    });
    if (it == classes_.end())
        return false;
    for (const auto& window : windows_)
        if (window->windowClass == it->get())
            return false;  // still in use, as Win32 refuses
    classes_.erase(it);
    return true;
}

std::vector<HWND> WindowManager::TopLevelWindows() const
{
    std::vector<HWND> result;
    TopLevelWindows(result);
    return result;
}

void WindowManager::TopLevelWindows(std::vector<HWND>& handles) const
{
    handles.clear();
    for (const auto& window : windows_)
        if (IsTopLevel(*window) && !window->destroying)
            handles.push_back(window->handle);
}

HWND WindowManager::MainWindow() const
{
    for (const auto& window : windows_)
        if (IsTopLevel(*window) && !window->destroying && !window->owner)
            return window->handle;
    return nullptr;
}

bool WindowManager::IsDescendant(HWND window, HWND ancestor) const
{
    // The search starts at the window itself, so a window is its own descendant. An unknown handle
    // gives false.
    for (const Window* w = Find(window); w; w = Find(w->parent))
        if (w->handle == ancestor)
            return true;
    return false;
}

HWND WindowManager::TopLevelOf(HWND window) const
{
    const Window* w = Find(window);
    // Climbs parents, not owners: an owned pop-up is its own top-level window.
    while (w && w->parent)
        w = Find(w->parent);
    return w ? w->handle : nullptr;
}

}  // namespace host

/*
 * Finds another process's windows and reads them from outside. ProgramWindows and OwnedPopups each
 * pass a predicate to TopLevelWindows, which collects the matching handles during one enumeration.
 * The handles are a snapshot and own nothing, so a window may be gone by the time its text or
 * lines are read.
 */
#include "program_window.h"

#include "user_input.h"

#include <thread>

namespace {

constexpr UINT kAnswerMilliseconds = 5000;

struct Search {
    const std::function<bool(HWND)>* wanted;
    std::vector<HWND> found;
};

// Of the system's calling convention, which on 32-bit Windows a lambda's is not.
BOOL CALLBACK CollectWanted(HWND window, LPARAM data)
{
    auto* state = reinterpret_cast<Search*>(data);
    if ((*state->wanted)(window))
        state->found.push_back(window);
    // TRUE keeps the enumeration going, so every match is collected and not just the first.
    return TRUE;
}

std::vector<HWND> TopLevelWindows(const std::function<bool(HWND)>& wanted)
{
    Search search{&wanted, {}};
    // EnumWindows returns only after its last callback, so a pointer to the local search stays
    // valid throughout.
    EnumWindows(CollectWanted, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::wstring TitleOf(HWND window)
{
    // Zeroed, so a failed call yields an empty title; a longer title is cut to 255 characters.
    wchar_t title[256] = {};
    GetWindowTextW(window, title, static_cast<int>(std::size(title)));
    return title;
}

}  // namespace

std::wstring ClassOf(HWND window)
{
    wchar_t name[256] = {};
    GetClassNameW(window, name, static_cast<int>(std::size(name)));
    return name;
}

std::vector<HWND> ProgramWindows()
{
    return TopLevelWindows([](HWND window) { return ClassOf(window) == kProgramClass && TitleOf(window) == kProgramTitle; });
}

std::optional<std::wstring> ReadText(HWND window)
{
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kAnswerMilliseconds, &length))
        return std::nullopt;
    // WM_GETTEXT counts the terminator in the buffer size but not in its result: for "abc" length
    // is 3, the buffer 4 and copied 3. The resize drops the terminator, and the slack if the text
    // shrank between the two messages.
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                             kAnswerMilliseconds, &copied))
        return std::nullopt;
    text.resize(copied);
    return text;
}

std::vector<int> EditLineStarts(HWND edit)
{
    std::vector<int> starts;
    // An empty edit control still counts one line, giving {0}.
    const auto count = static_cast<int>(SendMessageW(edit, EM_GETLINECOUNT, 0, 0));
    for (int line = 0; line < count; ++line)
        starts.push_back(static_cast<int>(SendMessageW(edit, EM_LINEINDEX, static_cast<WPARAM>(line), 0)));
    return starts;
}

std::vector<HWND> OwnedPopups(HWND owner)
{
    return TopLevelWindows([owner](HWND window) { return GetWindow(window, GW_OWNER) == owner && IsWindowVisible(window); });
}

std::vector<HWND> Children(HWND parent)
{
    std::vector<HWND> children;
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        children.push_back(child);
    return children;
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the clock, so even a zero limit tests it once.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // The driver's own windows, if it has any, answer meanwhile.
        PumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

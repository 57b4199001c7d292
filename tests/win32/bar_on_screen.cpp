// Starts pellworth.exe and holds it up for a picture of the screen taken
// from outside the system (the X server's own frame buffer), so that what is
// checked is what a user sees, whatever the system's own drawing says.
//   pellworth_bar_on_screen.exe PROGRAM
// Once the program's soft-key bar is up, prints one line
//   bar LEFT TOP RIGHT BOTTOM view LEFT TOP RIGHT BOTTOM face RED GREEN BLUE
// with the places of the bar and of the report view on the screen (the
// report on the screen says the program has drawn its window) and the
// colour of a key's face, then waits for a line on standard
// input, closes the program and ends with 0; on any failure it says why on
// standard error and ends with 1.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kReportViewId = 101;

struct Search {
    DWORD process = 0;
    HWND bar = nullptr;
};

BOOL CALLBACK FindBar(HWND window, LPARAM found)
{
    auto& search = *reinterpret_cast<Search*>(found);
    wchar_t name[64] = {};
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == search.process && GetClassNameW(window, name, 64) && std::wstring(name) == L"PellworthSoftKeyBar" &&
        IsWindowVisible(window)) {
        search.bar = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: pellworth_bar_on_screen.exe PROGRAM\n");
        return 2;
    }
    _setmode(_fileno(stdout), _O_BINARY);
    std::wstring line = L"\"" + std::wstring(argv[1]) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(argv[1], line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
        std::fprintf(stderr, "bar_on_screen: cannot start the program (error %lu)\n", GetLastError());
        return 1;
    }
    // The bar is shown with its window; looked for until then.
    Search search{started.dwProcessId, nullptr};
    const ULONGLONG deadline = GetTickCount64() + 30000;
    while (!search.bar && GetTickCount64() < deadline &&
           WaitForSingleObject(started.hProcess, 10) == WAIT_TIMEOUT)
        EnumWindows(FindBar, reinterpret_cast<LPARAM>(&search));
    HWND owner = search.bar ? GetWindow(search.bar, GW_OWNER) : nullptr;
    if (!owner) {
        std::fprintf(stderr, "bar_on_screen: the program shows no soft-key bar\n");
        TerminateProcess(started.hProcess, 1);
        return 1;
    }
    RECT place{}, view{};
    GetWindowRect(search.bar, &place);
    HWND report = GetDlgItem(owner, kReportViewId);
    if (!report || !GetWindowRect(report, &view)) {
        std::fprintf(stderr, "bar_on_screen: the program shows no report view\n");
        TerminateProcess(started.hProcess, 1);
        return 1;
    }
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    std::printf("bar %ld %ld %ld %ld view %ld %ld %ld %ld face %u %u %u\n", place.left, place.top, place.right,
                place.bottom, view.left, view.top, view.right, view.bottom, GetRValue(face), GetGValue(face),
                GetBValue(face));
    std::fflush(stdout);

    char answer[16];
    std::fgets(answer, sizeof(answer), stdin);
    PostMessageW(owner, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(started.hProcess, 10000) != WAIT_OBJECT_0) {
        std::fprintf(stderr, "bar_on_screen: the program did not end on WM_CLOSE\n");
        TerminateProcess(started.hProcess, 1);
        return 1;
    }
    return 0;
}

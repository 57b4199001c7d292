// Drives pellworth.exe from another process, as a user's desktop would, and
// holds what it shows against the reports the host build wrote for the same
// power reading.
//
//   pellworth_wine_tests --power
//       prints the power reading this system reports: "AC LEVEL"
//   pellworth_wine_tests PROGRAM HOST_REPORTS
//       runs the checks; HOST_REPORTS holds the host program's "show" lines
//       for the script: power AC LEVEL, show, press left, show, press right,
//       show, press left, show, press left, show, press left, show
//   pellworth_wine_tests --generate SHAPE SEED
//       prints the device script of power readings and actions generated
//       for the shape (mixed, no-battery, no-mains) and seed
//   pellworth_wine_tests --installed SHORTCUT HOST_REPORTS
//       starts the program the shortcut points to, as the Start menu would,
//       holds its first report against the first of HOST_REPORTS (as
//       above) and closes it
//   pellworth_wine_tests --play PROGRAM SHAPE SEED HOST_REPORTS SUPPLY_FOLDER
//       plays that script against PROGRAM, writing each reading into
//       SUPPLY_FOLDER (mounted over the kernel's power-supply folder), and
//       holds the report after each step against HOST_REPORTS, the host
//       program's "show" lines for the same script
#include "check_log.h"
#include "child_process.h"
#include "host_reports.h"
#include "json_string.h"
#include "line_breaks.h"
#include "power_script.h"
#include "program_window.h"
#include "script_session.h"
#include "shortcut.h"
#include "user_input.h"
#include "window_capture.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Generous: a fresh Wine prefix starts its first program slowly.
constexpr auto kStartLimit = 30s;
constexpr auto kReportLimit = 10s;
constexpr DWORD kExitLimitMs = 20000;
constexpr auto kFocusLimit = 3s;
// A label of a few letters in the gui font covers far more than this.
constexpr int kLeastLabelPixels = 10;
// Replaced by a refresh: what a report that was only appended to would keep.
constexpr wchar_t kStaleText[] = L"stale text the refresh must replace";

enum HostReport {
    kAtStart,
    kAfterRefresh,
    kAfterRightKey,
    kAfterLeftKey,
    kAfterLeftKeyClicked,
    kAfterF1,
    kHostReportCount
};

std::string Narrow(std::wstring_view text) { return EncodeJsonString(text); }

// Arguments that must be plain ASCII anyway; anything else becomes '?'.
std::string Ascii(std::wstring_view text)
{
    std::string ascii;
    for (wchar_t unit : text)
        ascii += unit < 0x80 ? static_cast<char>(unit) : '?';
    return ascii;
}

std::string Expected(std::wstring_view want, const std::optional<std::wstring>& got)
{
    return "want " + Narrow(want) + ", got " + (got ? Narrow(*got) : std::string("no answer"));
}

std::string Positions(const std::vector<int>& positions)
{
    std::string list = "[";
    for (std::size_t i = 0; i < positions.size(); ++i)
        list += (i ? "," : "") + std::to_string(positions[i]);
    return list + "]";
}

class Session {
public:
    Session(CheckLog& log, std::wstring program, std::vector<std::wstring> reports)
        : log_(log), program_(std::move(program)), reports_(std::move(reports))
    {
    }

    void Run()
    {
        if (!Start() || !FirstReport())
            return;
        LineBreaks();
        Focus();
        SoftKeyBar();
        Commands();
        SoftKeysFromTheKeyboard();
        CloseBox();
        SecondCopy();
        Close();
    }

    // An installed copy: that it starts, shows the host's first report and
    // closes; the rest is the same program as Run's.
    void RunFirstReport()
    {
        if (!Start())
            return;
        FirstReport();
        Close();
    }

private:
    bool Start()
    {
        std::string problem;
        first_ = ChildProcess::Start(program_, &problem);
        if (!log_.Record(first_.has_value(), "the program starts", problem))
            return false;
        const bool found = WaitUntil([this] { return ProgramWindows().size() == 1; }, kStartLimit);
        if (!log_.Record(found, "its window is found by class and title",
                         std::to_string(ProgramWindows().size()) + " windows found"))
            return false;
        main_ = ProgramWindows().front();
        // The window is seen as soon as it exists, before its contents are made.
        WaitUntil([this] { return GetDlgItem(main_, kReportViewId) != nullptr; }, kStartLimit);
        view_ = GetDlgItem(main_, kReportViewId);
        return log_.Record(view_ && ClassOf(view_) == L"Edit", "the report view is the edit control 101",
                           view_ ? "class " + Narrow(ClassOf(view_)) : std::string("no child 101"));
    }

    // The first report is written once the program's message loop runs.
    bool ReportBecomes(std::wstring_view want)
    {
        return WaitUntil([&] { return ReadText(view_) == std::wstring(want); }, kReportLimit);
    }

    bool FirstReport()
    {
        ReportBecomes(reports_[kAtStart]);
        const std::optional<std::wstring> text = ReadText(view_);
        return log_.Record(text == reports_[kAtStart], "the first report matches the host's",
                           Expected(reports_[kAtStart], text));
    }

    // The templates' lone line feeds must reach the control as CR LF, so that
    // each report line is a line of its own on any edit control.
    void LineBreaks()
    {
        const std::wstring text = ReadText(view_).value_or(L"");
        const std::optional<std::size_t> lone = FirstLoneBreak(text);
        log_.Record(!lone, "no lone line feed or carriage return reaches the view",
                    lone ? "at " + std::to_string(*lone) + " of " + Narrow(text) : "");
        // A line too long for the phone's width wraps, as on the phone, and
        // adds starts of its own; every report line must still begin one.
        const std::vector<int> want = HardLineStarts(text);
        const std::vector<int> got = EditLineStarts(view_);
        const bool allBegin = std::all_of(want.begin(), want.end(), [&](int start) {
            return std::find(got.begin(), got.end(), start) != got.end();
        });
        log_.Record(allBegin, "each report line is a line of its own (EM_GETLINECOUNT, EM_LINEINDEX)",
                    "report lines start at " + Positions(want) + ", the control's lines at " + Positions(got));
    }

    // Typing reaches the report view whenever the program is in front: at
    // start, when it comes back to the front after another window held it,
    // and after Refresh. The system, not the driver, decides where each key
    // goes.
    void Focus()
    {
        TypingReachesTheView("at start", L"atstart");

        StandInWindow other;
        SetForegroundWindow(other.Handle());
        const bool away = WaitUntil([&] { return GetForegroundWindow() == other.Handle(); }, kFocusLimit);
        const std::optional<ThreadFocus> inactive = FocusOfThreadOf(main_);
        if (!log_.Record(away && inactive && inactive->active != main_,
                         "another window in front leaves the program inactive",
                         std::string("foreground ") + (away ? "the other window" : "not the other window") +
                             ", program's active window " + DescribeWindow(inactive ? inactive->active : nullptr)))
            return;

        SetForegroundWindow(main_);
        WaitUntil([&] { return GetForegroundWindow() == main_; }, kFocusLimit);
        TypingReachesTheView("brought back to the front", L"backinfront");

        SendMessageW(main_, WM_COMMAND, MAKEWPARAM(kRefreshCommand, 0), 0);
        TypingReachesTheView("after Refresh", L"afterrefresh");
    }

    void TypingReachesTheView(const std::string& when, std::wstring_view typed)
    {
        const bool focused = WaitUntil(
            [&] {
                const std::optional<ThreadFocus> now = FocusOfThreadOf(main_);
                return now && now->focus == view_;
            },
            kFocusLimit);
        const std::optional<ThreadFocus> now = FocusOfThreadOf(main_);
        log_.Record(focused, "the report view has the focus " + when,
                    "focus on " + DescribeWindow(now ? now->focus : nullptr) + ", foreground " +
                        DescribeWindow(GetForegroundWindow()));

        const UINT sent = TypeText(typed);
        const bool arrived = WaitUntil(
            [&] { return ReadText(view_).value_or(L"").find(typed) != std::wstring::npos; }, kFocusLimit);
        log_.Record(arrived, "text typed " + when + " appears in the report view",
                    "typed " + Narrow(typed) + " (" + std::to_string(sent) + " key events taken), view " +
                        Narrow(ReadText(view_).value_or(L"(no answer)")));
    }

    std::string DescribeWindow(HWND window) const
    {
        if (!window)
            return "no window";
        if (window == main_)
            return "the main window";
        if (window == view_)
            return "the report view";
        return "a " + Narrow(ClassOf(window)) + " window";
    }

    // The view fills the client area and the bar lies over its bottom strip,
    // as a Smartphone's does over a window that leaves its size to the system.
    void SoftKeyBar()
    {
        const std::vector<HWND> bars = OwnedPopups(main_);
        if (!log_.Record(bars.size() == 1, "the window owns one soft-key bar",
                         std::to_string(bars.size()) + " visible owned windows"))
            return;
        bar_ = bars.front();
        const std::vector<HWND> keys = Children(bar_);
        std::string labels;
        for (HWND key : keys)
            labels += Narrow(ReadText(key).value_or(L"?")) + " ";
        log_.Record(keys.size() == 2 && ReadText(keys[0]) == L"Refresh" && ReadText(keys[1]) == L" " &&
                        GetDlgCtrlID(keys[0]) == kRefreshCommand && GetDlgCtrlID(keys[1]) == kRightKeyCommand,
                    "the bar has the keys Refresh (103) and a blank right key (104)", "keys " + labels);

        RECT client{}, view{}, barArea{};
        GetClientRect(main_, &client);
        MapWindowPoints(main_, nullptr, reinterpret_cast<POINT*>(&client), 2);
        GetWindowRect(view_, &view);
        GetWindowRect(bar_, &barArea);
        log_.Record(EqualRect(&view, &client) && barArea.bottom == client.bottom && barArea.top > client.top &&
                        barArea.left == client.left && barArea.right == client.right,
                    "the view fills the client area and the bar lies over its bottom strip",
                    "client " + Box(client) + ", view " + Box(view) + ", bar " + Box(barArea));
        if (keys.size() == 2)
            leftKey_ = keys[0];

        // The phone's screen: the client area, with the bar over its bottom,
        // is 240 by 320 at 96 DPI, scaled with the system's DPI.
        HDC screen = GetDC(nullptr);
        const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
        const LONG wantWidth = MulDiv(240, dpi, 96), wantHeight = MulDiv(320, dpi, 96);
        const LONG width = client.right - client.left, height = client.bottom - client.top;
        log_.Record(width == wantWidth && height == wantHeight,
                    "the window's client area is a phone's screen, 240 by 320 at 96 DPI",
                    "client " + std::to_string(width) + " by " + std::to_string(height) + ", want " +
                        std::to_string(wantWidth) + " by " + std::to_string(wantHeight) + " at " +
                        std::to_string(dpi) + " DPI");
        BarPicture();
    }

    // What the screen shows of the bar, not what its windows say: more than
    // one colour, and the left key's label stands out from the key's face.
    // (PrintWindow cannot reach into another process under Wine; the layer's
    // own tests capture a bar with it.)
    void BarPicture()
    {
        RedrawWindow(bar_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        const std::optional<WindowPicture> picture = CaptureScreenOf(bar_);
        if (!log_.Record(picture.has_value(), "the soft-key bar can be captured from the screen") || !leftKey_)
            return;
        RECT bar{}, key{};
        GetWindowRect(bar_, &bar);
        GetWindowRect(leftKey_, &key);
        OffsetRect(&key, -bar.left, -bar.top);
        const KeyContrast contrast = ExamineKey(*picture, key);
        log_.Record(contrast.colours > 1, "the soft-key bar is not drawn in a single colour",
                    std::to_string(contrast.colours) + " colour(s), the commonest " + Hex(contrast.face));
        log_.Record(contrast.differing >= kLeastLabelPixels,
                    "the left key's label area differs from the key's background",
                    std::to_string(contrast.differing) + " of " + std::to_string(contrast.examined) +
                        " pixels in the middle of the key " + Box(key) + " differ from " + Hex(contrast.face));
    }

    static std::string Hex(std::uint32_t colour)
    {
        char text[16];
        std::snprintf(text, sizeof text, "0x%06X", static_cast<unsigned>(colour));
        return text;
    }

    static std::string Box(const RECT& r)
    {
        return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
               std::to_string(r.bottom) + ")";
    }

    void Commands()
    {
        const bool rewritable = !reports_[kAfterRefresh].empty();
        if (rewritable)
            SendMessageW(view_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(kStaleText));
        SendMessageW(main_, WM_COMMAND, MAKEWPARAM(kRefreshCommand, 0), 0);
        std::optional<std::wstring> text = ReadText(view_);
        log_.Record(text == reports_[kAfterRefresh], "Refresh (WM_COMMAND 103) rewrites the report as the host's",
                    Expected(reports_[kAfterRefresh], text));

        const std::optional<std::wstring> before = ReadText(view_);
        SendMessageW(main_, WM_COMMAND, MAKEWPARAM(kRightKeyCommand, 0), 0);
        text = ReadText(view_);
        log_.Record(text == before && text == reports_[kAfterRightKey],
                    "the right key (WM_COMMAND 104) changes nothing", Expected(reports_[kAfterRightKey], text));

        if (!leftKey_)
            return;
        if (rewritable)
            SendMessageW(view_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(kStaleText));
        SendMessageW(leftKey_, BM_CLICK, 0, 0);
        ReportBecomes(reports_[kAfterLeftKey]);
        text = ReadText(view_);
        log_.Record(text == reports_[kAfterLeftKey], "clicking the bar's left key refreshes the report",
                    Expected(reports_[kAfterLeftKey], text));

        // A click with the mouse where the screen shows the key: it reaches
        // the key only if nothing lies over it there.
        RECT key{};
        GetWindowRect(leftKey_, &key);
        const POINT middle{(key.left + key.right) / 2, (key.top + key.bottom) / 2};
        if (rewritable)
            SendMessageW(view_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(kStaleText));
        const UINT events = ClickAt(middle);
        ReportBecomes(reports_[kAfterLeftKeyClicked]);
        text = ReadText(view_);
        HWND under = WindowFromPoint(middle);
        log_.Record(text == reports_[kAfterLeftKeyClicked],
                    "a mouse click on the left key's place on the screen refreshes the report",
                    Expected(reports_[kAfterLeftKeyClicked], text) + "; " + std::to_string(events) +
                        " mouse events taken, under the pointer " +
                        (under == leftKey_ ? std::string("the left key") : DescribeWindow(under)));
    }

    // The phone's soft keys are F1 and F2 on a keyboard, whichever window of
    // the program has the focus.
    void SoftKeysFromTheKeyboard()
    {
        const bool rewritable = !reports_[kAfterF1].empty();
        if (rewritable)
            SendMessageW(view_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(kStaleText));
        UINT events = PressKey(VK_F1);
        ReportBecomes(reports_[kAfterF1]);
        std::optional<std::wstring> text = ReadText(view_);
        log_.Record(text == reports_[kAfterF1], "F1 presses the left soft key: the report is refreshed",
                    Expected(reports_[kAfterF1], text) + "; " + std::to_string(events) + " key events taken");

        // The right key does nothing: the view keeps what it had, and what
        // is typed after F2 shows that F2 has been taken by then.
        SendMessageW(view_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(kStaleText));
        events = PressKey(VK_F2) + TypeText(L"f2");
        const std::wstring want = std::wstring(L"f2") + kStaleText;
        WaitUntil([&] { return ReadText(view_) == want; }, kFocusLimit);
        text = ReadText(view_);
        log_.Record(text == want, "F2 presses the blank right soft key, which changes nothing",
                    Expected(want, text) + "; " + std::to_string(events) + " key events taken");
    }

    // A second copy hands over to the first: it brings the minimised window
    // back to the front and ends.
    void SecondCopy()
    {
        ShowWindowAsync(main_, SW_MINIMIZE);
        const bool minimised = WaitUntil([this] { return IsIconic(main_) != FALSE; }, 5s);
        std::string problem;
        std::optional<ChildProcess> second = ChildProcess::Start(program_, &problem);
        if (!log_.Record(second.has_value(), "a second copy starts", problem))
            return;
        const std::optional<DWORD> code = second->WaitForExit(kExitLimitMs);
        log_.Record(code == 0u, "the second copy ends with 0",
                    code ? "exit code " + std::to_string(*code) : std::string("still running"));
        const std::size_t windows = ProgramWindows().size();
        log_.Record(windows == 1 && first_->Running() && IsWindow(main_),
                    "one window remains, the first copy's", std::to_string(windows) + " windows");
        if (minimised) {
            const bool restored = WaitUntil([this] { return !IsIconic(main_) && GetForegroundWindow() == main_; }, 5s);
            log_.Record(restored, "the first copy's window is restored and in front",
                        std::string("iconic ") + (IsIconic(main_) ? "yes" : "no") + ", foreground " +
                            (GetForegroundWindow() == main_ ? "it" : "another window"));
            if (restored)
                TypingReachesTheView("brought back by a second start", L"secondstart");
        } else {
            log_.Record(false, "the window could be minimised before the second copy started");
        }
    }

    // A desktop user closes a program with the close box at the right end of
    // its caption: the system's hit test there says what a click would do.
    void CloseBox()
    {
        TITLEBARINFO title{};
        title.cbSize = sizeof title;
        const bool read = GetTitleBarInfo(main_, &title) != FALSE;
        const POINT box{title.rcTitleBar.right - GetSystemMetrics(SM_CXSIZE) / 2,
                        (title.rcTitleBar.top + title.rcTitleBar.bottom) / 2};
        const LRESULT hit = SendMessageW(main_, WM_NCHITTEST, 0, MAKELPARAM(box.x, box.y));
        log_.Record(read && hit == HTCLOSE, "the window's caption has a close box at its right end",
                    "the caption " + Box(title.rcTitleBar) + ", at (" + std::to_string(box.x) + "," +
                        std::to_string(box.y) + ") the hit test says " + std::to_string(hit) + ", want " +
                        std::to_string(HTCLOSE));
    }

    void Close()
    {
        PostMessageW(main_, WM_CLOSE, 0, 0);
        const std::optional<DWORD> code = first_->WaitForExit(kExitLimitMs);
        log_.Record(code == 0u, "closing the window ends the program with 0",
                    code ? "exit code " + std::to_string(*code) : std::string("still running"));
        log_.Record(ProgramWindows().empty(), "no window is left", std::to_string(ProgramWindows().size()) + " windows");
    }

    CheckLog& log_;
    std::wstring program_;
    std::vector<std::wstring> reports_;
    std::optional<ChildProcess> first_;
    HWND main_ = nullptr;
    HWND view_ = nullptr;
    HWND bar_ = nullptr;
    HWND leftKey_ = nullptr;
};

int RunInstalled(const std::wstring& shortcut, const std::wstring& hostReports)
{
    CheckLog log;
    std::string problem;
    const std::optional<std::wstring> target = ShortcutTarget(shortcut, &problem);
    const bool found = target && GetFileAttributesW(target->c_str()) != INVALID_FILE_ATTRIBUTES;
    if (log.Record(found, "the shortcut points to a program that exists",
                   target ? "it points to " + Narrow(*target) : problem)) {
        std::printf("the shortcut points to %s\n", Narrow(*target).c_str());
        const std::optional<std::vector<std::wstring>> reports =
            ReadHostReports(hostReports, kHostReportCount, &problem);
        if (log.Record(reports.has_value(), "the host reports are read", problem))
            Session(log, *target, *reports).RunFirstReport();
    }
    log.PrintSummary();
    return log.Failed() == 0 ? 0 : 1;
}

int PrintPower()
{
    SYSTEM_POWER_STATUS status{};
    if (!GetSystemPowerStatus(&status)) {
        std::fprintf(stderr, "GetSystemPowerStatus failed, error %lu\n", GetLastError());
        return 1;
    }
    std::printf("%u %u\n", status.ACLineStatus, status.BatteryLifePercent);
    return 0;
}

std::optional<std::uint32_t> ParseSeed(std::wstring_view text)
{
    std::uint32_t seed = 0;
    if (text.empty() || text.size() > 9)
        return std::nullopt;
    for (wchar_t digit : text) {
        if (digit < L'0' || digit > L'9')
            return std::nullopt;
        seed = seed * 10 + static_cast<std::uint32_t>(digit - L'0');
    }
    return seed;
}

std::optional<PowerScript> ScriptFrom(std::wstring_view shapeName, std::wstring_view seedText)
{
    const std::optional<SupplyShape> shape = ParseSupplyShape(Ascii(shapeName));
    const std::optional<std::uint32_t> seed = ParseSeed(seedText);
    if (!shape || !seed) {
        std::fprintf(stderr, "pellworth_wine_tests: the shape must be mixed, no-battery or no-mains, and the seed a "
                             "number of up to 9 digits\n");
        return std::nullopt;
    }
    return GeneratePowerScript(*shape, *seed);
}

int PrintScript(std::wstring_view shape, std::wstring_view seed)
{
    const std::optional<PowerScript> script = ScriptFrom(shape, seed);
    if (!script)
        return 2;
    std::fputs(DeviceScriptText(*script).c_str(), stdout);
    return 0;
}

int PlayScript(const std::wstring& program, std::wstring_view shape, std::wstring_view seed,
               const std::wstring& hostReports, const std::wstring& supplyFolder)
{
    const std::optional<PowerScript> script = ScriptFrom(shape, seed);
    if (!script)
        return 2;
    const std::string name = Ascii(shape) + " script, seed " + Ascii(seed);
    CheckLog log;
    std::string problem;
    const std::optional<std::vector<std::wstring>> reports =
        ReadHostReports(hostReports, script->steps.size() + 1, &problem);
    if (log.Record(reports.has_value(), name + ": the host reports are read", problem))
        PlayPowerScript(log, program, name, *script, *reports, FakePowerSupply(supplyFolder));
    log.PrintSummary();
    return log.Failed() == 0 ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    // Plain LF line ends, whatever reads the output.
    _setmode(_fileno(stdout), _O_BINARY);
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (argc == 2 && mode == L"--power")
        return PrintPower();
    if (argc == 4 && mode == L"--generate")
        return PrintScript(argv[2], argv[3]);
    if (argc == 7 && mode == L"--play")
        return PlayScript(argv[2], argv[3], argv[4], argv[5], argv[6]);
    if (argc == 4 && mode == L"--installed")
        return RunInstalled(argv[2], argv[3]);
    if (argc != 3) {
        std::fprintf(stderr, "usage: pellworth_wine_tests --power\n"
                             "       pellworth_wine_tests PROGRAM HOST_REPORTS\n"
                             "       pellworth_wine_tests --generate SHAPE SEED\n"
                             "       pellworth_wine_tests --installed SHORTCUT HOST_REPORTS\n"
                             "       pellworth_wine_tests --play PROGRAM SHAPE SEED HOST_REPORTS SUPPLY_FOLDER\n");
        return 2;
    }

    CheckLog log;
    std::string problem;
    std::optional<std::vector<std::wstring>> reports = ReadHostReports(argv[2], kHostReportCount, &problem);
    if (log.Record(reports.has_value(), "the host reports are read", problem))
        Session(log, argv[1], std::move(*reports)).Run();
    log.PrintSummary();
    return log.Failed() == 0 ? 0 : 1;
}

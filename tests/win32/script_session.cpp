/*
 * Drives one run of the program through a script and compares its view with the host's reports.
 * The starting supply goes in before the process is launched, then the window handles are found,
 * and each step is applied and its report awaited before the next. The first failure ends the run,
 * since later reports build on the state left by earlier steps. Once the program has started, each
 * way out of the run goes through Close, which asks the window to close and checks the exit code.
 */
#include "script_session.h"

#include "child_process.h"
#include "json_string.h"
#include "program_window.h"
#include "user_input.h"

#include <optional>

namespace {

using namespace std::chrono_literals;

constexpr auto kStartLimit = 30s;
// How long a step may take to show; a step that shows the wrong text takes
// this long to fail.
constexpr auto kStepLimit = 3s;
constexpr DWORD kExitLimitMs = 20000;
constexpr WPARAM kMinuteTimer = 1;

std::string Describe(PowerReading reading)
{
    return std::to_string(reading.lineStatus) + " " + std::to_string(reading.level);
}

// Keeps references to all its inputs, so it must not outlive them; PlayPowerScript uses it as a
// temporary within one statement.
class ScriptRun {
public:
    ScriptRun(CheckLog& log, const std::string& name, const PowerScript& script,
              const std::vector<std::wstring>& reports, const FakePowerSupply& supply)
        : log_(log), name_(name), script_(script), reports_(reports), supply_(supply)
    {
    }

    // The reports need one more entry than the script has steps: entry 0 is the report at start,
    // and entry i + 1 the one after step i. A script of 8 steps reads entries 0 to 8.
    void Run(const std::wstring& program)
    {
        if (!SetSupply(script_.start, "at start") || !Start(program))
            return;
        std::string mismatch;
        if (!Shows(0, "the first report", &mismatch)) {
            Fail(mismatch);
            return Close();
        }
        for (std::size_t i = 0; i < script_.steps.size(); ++i) {
            const ScriptStep& step = script_.steps[i];
            const std::string where = "step " + std::to_string(i + 1) + " (" + StepLine(step) + ")";
            // Apply has already logged its own failure, so nothing is added here, unlike a
            // mismatch from Shows, which only fills in the text.
            if (!Apply(step, where))
                return Close();
            if (!Shows(i + 1, where, &mismatch)) {
                Fail(mismatch);
                return Close();
            }
        }
        log_.Record(readingsMatch_, name_ + ": Wine reads each fake supply as the host's power line");
        log_.Record(true, name_ + ": every report matches the host's (" + std::to_string(reports_.size()) + " shown)");
        Close();
    }

private:
    // Writes the folder, then reads the power status back in this process, so that a wrong reading
    // is told apart from a wrong report. A battery at 50 with no adapter must read "1 50", and no
    // battery must read as level 255.
    bool SetSupply(const PowerSupply& supply, const std::string& where)
    {
        std::string problem;
        if (!supply_.Write(supply, &problem))
            return log_.Record(false, name_ + ": the fake power-supply folder is written", where + ": " + problem);
        const std::optional<PowerReading> read = SystemReading();
        if (!read || *read != ReadingOf(supply)) {
            readingsMatch_ = false;
            return log_.Record(false, name_ + ": Wine reads each fake supply as the host's power line",
                               where + ": want " + Describe(ReadingOf(supply)) + ", Wine reads " +
                                   (read ? Describe(*read) : std::string("nothing")));
        }
        return true;
    }

    bool Start(const std::wstring& program)
    {
        std::string problem;
        process_ = ChildProcess::Start(program, &problem);
        if (process_) {
            // The result of the wait is dropped because the windows are counted again below, and
            // the count goes into the failure text. Exactly one is required: with two, the driver
            // could not tell which to play against.
            WaitUntil([] { return ProgramWindows().size() == 1; }, kStartLimit);
            const std::vector<HWND> windows = ProgramWindows();
            main_ = windows.size() == 1 ? windows.front() : nullptr;
            problem = std::to_string(windows.size()) + " program windows";
        }
        if (main_) {
            // The main window can be found before its view and the popup holding the keys exist,
            // hence a second wait.
            WaitUntil([this] { return GetDlgItem(main_, kReportViewId) && OwnedPopups(main_).size() == 1; },
                      kStartLimit);
            view_ = GetDlgItem(main_, kReportViewId);
            const std::vector<HWND> bars = OwnedPopups(main_);
            const std::vector<HWND> keys = bars.size() == 1 ? Children(bars.front()) : std::vector<HWND>{};
            // The keys are told apart only by sibling order: the first child is taken as left, the
            // second as right.
            if (keys.size() == 2)
                left_ = keys[0], right_ = keys[1];
            problem = std::string(view_ ? "" : "no report view; ") + std::to_string(keys.size()) + " soft keys";
        }
        return log_.Record(view_ && left_ && right_, name_ + ": the program starts with its view and two keys",
                           problem);
    }

    bool Apply(const ScriptStep& step, const std::string& where)
    {
        switch (step.kind) {
        case ScriptStep::Kind::Power:
            return SetSupply(step.supply, where);
        case ScriptStep::Kind::Wait:
            // Each minute is one tick of the program's minute timer.
            for (int minute = 0; minute < step.minutes; ++minute)
                SendMessageW(main_, WM_TIMER, kMinuteTimer, 0);
            return true;
        case ScriptStep::Kind::PressLeft:
            SendMessageW(left_, BM_CLICK, 0, 0);
            return true;
        case ScriptStep::Kind::PressRight:
            SendMessageW(right_, BM_CLICK, 0, 0);
            return true;
        case ScriptStep::Kind::Type:
            // Typed text goes to whichever window has the keyboard focus, not to a given handle,
            // which is why a mismatch also reports focus and foreground.
            TypeText(step.text);
            return true;
        }
        return false;
    }

    bool Shows(std::size_t report, const std::string& where, std::string* mismatch)
    {
        const std::wstring& want = reports_[report];
        // Polling allows for typed input, which arrives after TypeText has returned. A view that
        // does not answer yields nullopt, which never equals the wanted text, so it is tried again
        // until the limit.
        if (WaitUntil([&] { return ReadText(view_) == want; }, kStepLimit))
            return true;
        const std::optional<ThreadFocus> focus = FocusOfThreadOf(main_);
        *mismatch = where + ": want " + EncodeJsonString(want) + ", got " +
                    EncodeJsonString(ReadText(view_).value_or(L"(no answer)")) + "; focus " +
                    (focus && focus->focus == view_ ? "in the view" : "elsewhere") + ", program " +
                    (GetForegroundWindow() == main_ ? "in front" : "not in front");
        return false;
    }

    void Fail(const std::string& mismatch)
    {
        log_.Record(false, name_ + ": every report matches the host's", mismatch);
    }

    void Close()
    {
        if (!process_)
            return;
        // Posting returns at once, so a program that hangs while closing is caught by the time
        // limit below rather than blocking the driver.
        if (main_)
            PostMessageW(main_, WM_CLOSE, 0, 0);
        const std::optional<DWORD> code = process_->WaitForExit(kExitLimitMs);
        // An empty code, from a process that has not ended in time, compares unequal to 0 and so
        // fails the check too.
        log_.Record(code == 0u, name_ + ": closing the window ends the program with 0",
                    code ? "exit code " + std::to_string(*code) : std::string("still running"));
    }

    CheckLog& log_;
    const std::string& name_;
    const PowerScript& script_;
    const std::vector<std::wstring>& reports_;
    const FakePowerSupply& supply_;
    std::optional<ChildProcess> process_;
    HWND main_ = nullptr, view_ = nullptr, left_ = nullptr, right_ = nullptr;
    bool readingsMatch_ = true;
};

}  // namespace

void PlayPowerScript(CheckLog& log, const std::wstring& program, const std::string& name,
                     const PowerScript& script, const std::vector<std::wstring>& hostReports,
                     const FakePowerSupply& supply)
{
    ScriptRun(log, name, script, hostReports, supply).Run(program);
}

// One whole run of the program in this process: WinMain registers the class,
// creates the main window with its soft-key bar and view, writes the first
// report, and ends once the window is asked to close. The device's own set-up
// (a fresh device, the resources loaded) is outside the timed part.
#include "host/controls/message_box.h"
#include "host/base/event_source.h"
#include "program_allocations.h"
#include "program_session.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

// The device's idle wait: the first time the program waits, its first report
// is written; the window is then asked to close.
class CloseAfterFirstReport final : public host::EventSource {
public:
    void Wait(std::optional<uint64_t>) override
    {
        if (host::OpenMessageBox()) {
            host::DismissMessageBox();
            return;
        }
        if (!closeAsked_) {
            closeAsked_ = true;
            firstReport_ = bench::ProgramSession::ReportText();
            if (HWND main = FindWindowW(u"pellworth", u"Pellworth 0.7"))
                PostMessageW(main, WM_CLOSE, 0, 0);
            return;
        }
        // Still running after the close: end the loop rather than spin.
        PostQuitMessage(99);
    }

    const std::u16string& FirstReport() const { return firstReport_; }

private:
    bool closeAsked_ = false;
    std::u16string firstReport_;
};

void BM_WholeRunInProcess(benchmark::State& state)
{
    std::uint64_t programAllocations = 0;
    for (auto _ : state) {
        bench::ProgramSession session(0, 40);
        CloseAfterFirstReport events;
        const std::uint64_t allocationsBefore = bench::ProgramAllocations();
        const auto start = std::chrono::steady_clock::now();
        const int exitCode = session.RunWinMain(events);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        programAllocations += bench::ProgramAllocations() - allocationsBefore;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        if (exitCode != 0 || events.FirstReport().find(u" battery level : 40%") == std::u16string::npos) {
            state.SkipWithError("the run did not write the first report and end with 0");
            break;
        }
    }
    state.counters["program_allocs"] =
        benchmark::Counter(static_cast<double>(programAllocations), benchmark::Counter::kAvgIterations);
}

}  // namespace

BENCHMARK(BM_WholeRunInProcess)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The minute tick of the running program, the whole process as it is between
// reports: the kernel wait ends at the timer's deadline, the timer message is
// taken from the queue and dispatched, and the report is written afresh. The
// device clock runs so fast that a minute passes in a real millisecond, so
// each wait is a real ppoll() with a real timeout, and the copies' registry is
// open as it is in a running program. After the first few ticks every buffer
// has its size: from then on a tick must allocate nothing, in the program or
// in the host device.
#include "estimator.h"
#include "host/base/device_clock.h"
#include "host/base/phone.h"
#include "host/console/console.h"
#include "host/windows/kernel_wait.h"
#include "host/windows/remote_windows.h"
#include "process_allocations.h"
#include "program_allocations.h"
#include "program_session.h"
#include "temporary_folder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <string>

namespace {

// A device minute in a real millisecond.
constexpr uint32_t kSpeed = 60000;
constexpr int kWarmUpTicks = 5;
constexpr int kCountedTicks = 1000;

std::chrono::nanoseconds ThreadCpuTime()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Serves the queue as WinMain's loop does until one timer message has been
// dispatched; false if the loop ended instead.
bool NextTick()
{
    MSG message;
    while (GetMessageW(&message, NULL, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
        if (message.message == WM_TIMER)
            return true;
    }
    return false;
}

// The copies' registry in a folder of its own, closed on destruction.
class PrivateRegistry {
public:
    PrivateRegistry() { open_ = !folder_.Path().empty() && host::OpenCopiesRegistry(folder_.Path()).Ok(); }
    ~PrivateRegistry() { host::CloseCopiesRegistry(); }
    PrivateRegistry(const PrivateRegistry&) = delete;
    PrivateRegistry& operator=(const PrivateRegistry&) = delete;
    bool Open() const { return open_; }

private:
    bench::TemporaryFolder folder_;
    bool open_ = false;
};

void BM_MinuteTick(benchmark::State& state)
{
    bench::ProgramSession session(0, 40);
    auto clock = std::make_unique<host::MonotonicClock>(kSpeed);
    const host::MonotonicClock& monotonic = *clock;
    host::Phone().SetClock(std::move(clock));
    PrivateRegistry registry;
    host::KernelWait kernel;
    host::console::RealTimeEvents events(kernel, monotonic);
    if (!registry.Open() || !session.OpenMainWindow()) {
        state.SkipWithError("the copies' registry or the main window could not be opened");
        return;
    }
    host::Phone().SetEvents(&events);

    bool ticking = true;
    for (int i = 0; i < kWarmUpTicks && ticking; ++i)
        ticking = NextTick();
    const LONG minutesBefore = g_minutesRunning;
    const std::uint64_t programBefore = bench::ProgramAllocations();
    const auto processBefore = bench::ProcessAllocations();
    for (int i = 0; i < kCountedTicks && ticking; ++i)
        ticking = NextTick();
    const std::uint64_t program = bench::ProgramAllocations() - programBefore;
    const auto processAfter = bench::ProcessAllocations();
    const LONG minutesCounted = g_minutesRunning - minutesBefore;

    // CPU time, not wall time: the wall time is the wait.
    for (auto _ : state) {
        if (!ticking)
            break;
        const auto start = ThreadCpuTime();
        ticking = NextTick();
        state.SetIterationTime(std::chrono::duration<double>(ThreadCpuTime() - start).count());
    }
    host::Phone().SetEvents(nullptr);
    if (!ticking || minutesCounted != kCountedTicks ||
        bench::ProgramSession::ReportText().find(u" time running: ") == std::u16string::npos) {
        state.SkipWithError(("the program stopped ticking or miscounted its minutes: " +
                             std::to_string(minutesCounted) + " of " + std::to_string(kCountedTicks))
                                .c_str());
        return;
    }
    state.counters["program_allocs"] = static_cast<double>(program) / kCountedTicks;
    if (processAfter)
        state.counters["host_allocs"] = static_cast<double>(*processAfter - *processBefore - program) / kCountedTicks;
}

}  // namespace

// A fixed count: each tick waits a real millisecond, which the CPU time leaves out.
BENCHMARK(BM_MinuteTick)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

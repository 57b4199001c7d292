// A week of the real program in this process: WinMain on the host device
// with a virtual clock, 10,080 minute ticks, and a power reading that moves
// through discharging and charging, a spell at full, a spell the device
// cannot read (255) and an empty battery. Over the whole week the report
// stays well formed, the memory of the process and of the device stays flat,
// and a refresh costs as much at the end as at the start.
#include "device.h"
#include "estimator.h"
#include "host/controls/edit_control.h"
#include "host/controls/edit_model.h"
#include "host/base/phone.h"
#include "host/power/power_source.h"
#include "host/resources/module.h"
#include "host/resources/program_image.h"
#include "host/run/device_start.h"
#include "host/windows/window_manager.h"
#include "report.h"
#include "startup.h"
#include "support/program_in_process.h"
#include "support/report_shape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define PELLWORTH_WEEK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PELLWORTH_WEEK_ASAN 1
#endif
#endif
#ifndef PELLWORTH_WEEK_ASAN
#define PELLWORTH_WEEK_ASAN 0
#endif

#include <malloc.h>
#include <time.h>
#include <unistd.h>
#if PELLWORTH_WEEK_ASAN
// From the sanitizer runtime (sanitizer/allocator_interface.h, which not
// every compiler installs).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

constexpr bool kAddressSanitizer = PELLWORTH_WEEK_ASAN != 0;

constexpr long kMinutesPerDay = 24 * 60;
constexpr long kWeek = 7 * kMinutesPerDay;

// One stretch of the week: from its first minute on, the line status and a
// level that moves one percent every `minutesPerStep` minutes (down when
// negative, up when positive, held at 0), kept within 0..100 unless fixed.
struct Phase {
    long from;
    BYTE acLineStatus;
    int level;
    int minutesPerStep;
};

const Phase kWeekPlan[] = {
    {0, AC_LINE_OFFLINE, 97, -20},              // day 1: a long discharge from nearly full
    {1500, AC_LINE_ONLINE, 25, 6},              // plugged in, charging to full
    {2000, AC_LINE_ONLINE, 100, 0},             // a spell at 100: no report is written
    {2300, AC_LINE_UNKNOWN, 255, 0},            // the device cannot tell
    {2400, AC_LINE_OFFLINE, 100, -30},          // unplugged, down to empty
    {5400, AC_LINE_OFFLINE, 0, 0},              // empty, still running
    {5600, AC_LINE_ONLINE, 0, 4},               // charging from empty
    {6000, AC_LINE_OFFLINE, BATTERY_PERCENTAGE_UNKNOWN, 0},  // on battery, level unknown
    {6100, AC_LINE_OFFLINE, 90, -25},           // the rest of the week on battery
    {8600, AC_LINE_ONLINE, 20, 40},             // a short charge
    {9000, AC_LINE_OFFLINE, 32, -200},          // and a slow discharge to the end
};

struct Reading {
    BYTE acLineStatus;
    BYTE level;
};

Reading ReadingAt(long minute)
{
    const Phase* phase = &kWeekPlan[0];
    for (const Phase& candidate : kWeekPlan) {
        if (candidate.from <= minute)
            phase = &candidate;
    }
    if (phase->minutesPerStep == 0)
        return {phase->acLineStatus, static_cast<BYTE>(phase->level)};
    const long steps = (minute - phase->from) / std::abs(phase->minutesPerStep);
    const long level = std::clamp(phase->level + (phase->minutesPerStep < 0 ? -steps : steps), 0L, 100L);
    return {phase->acLineStatus, static_cast<BYTE>(level)};
}

long ResidentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long totalPages = 0, residentPages = 0;
    statm >> totalPages >> residentPages;
    return residentPages * (sysconf(_SC_PAGESIZE) / 1024);
}

// What the device holds for the program: measured after day 1 and day 7.
struct DeviceState {
    size_t heapBytes = 0;
    long residentKiB = 0;
    size_t topLevelWindows = 0;
    size_t textLength = 0, textCapacity = 0;
    size_t lines = 0, lineCapacity = 0;
    bool canUndo = false;
};

std::string Describe(const DeviceState& s)
{
    return "heap " + std::to_string(s.heapBytes) + " bytes, RSS " + std::to_string(s.residentKiB) + " KiB, " + std::to_string(s.topLevelWindows) +
           " top-level windows, view text " + std::to_string(s.textLength) + " units (capacity " +
           std::to_string(s.textCapacity) + "), " + std::to_string(s.lines) + " lines (capacity " +
           std::to_string(s.lineCapacity) + ")" + (s.canUndo ? ", undo kept" : "");
}

// This thread's CPU time: what a refresh costs, whatever else the machine
// runs (time spent waiting for a core is not counted).
double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Bytes the heap holds for the process: the allocator's own count, so that
// it is exact in every build (AddressSanitizer's RSS is not: it holds freed
// blocks back in its quarantine).
size_t HeapBytesInUse()
{
#if PELLWORTH_WEEK_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// Plays the week whenever the program waits: each wait ends at the minute
// timer's deadline, with the reading for that minute set first. Every
// refresh is timed, on this thread's CPU clock, from the end of one wait to
// the start of the next.
class Week : public host::EventSource {
public:
    Week(host::VirtualClock& clock, host::FixedPowerReading& power) : clock_(clock), power_(power)
    {
        // Filled up front: pages touched during the week would count as growth.
        refreshSeconds.assign(kWeek, 0.0);
        problems.reserve(16);
    }

    void Wait(std::optional<uint64_t> deadline) override
    {
        const double now = ThreadCpuSeconds();
        const long minute = g_minutesRunning;
        if (minute > lastMinute_) {
            lastMinute_ = minute;
            if (minute <= kWeek)
                refreshSeconds[static_cast<size_t>(minute - 1)] = now - waitEnded_;
            CheckReport(minute);
            if (minute == kMinutesPerDay)
                afterDay1 = Measure();
            if (minute == kWeek) {
                afterDay7 = Measure();
                PostMessageW(FindWindowW(u"pellworth", u"Pellworth 0.7"), WM_CLOSE, 0, 0);
                return;
            }
        }
        if (!deadline) {
            problems.push_back("the program waited with no timer at minute " + std::to_string(minute));
            PostQuitMessage(99);
            return;
        }
        const Reading reading = ReadingAt(minute + 1);
        power_.Set(reading.acLineStatus, reading.level);
        clock_.AdvanceTo(*deadline);
        waitEnded_ = ThreadCpuSeconds();
    }

    std::vector<double> refreshSeconds;
    std::vector<std::string> problems;  // the first few only
    long reportsChecked = 0, fullMinutes = 0, threeDayLinesAtTheEnds = 0;
    DeviceState afterDay1, afterDay7;

private:
    void CheckReport(long minute)
    {
        const Reading reading = ReadingAt(minute);
        const host::EditModel* view = host::FindEditModel(g_reportView);
        if (view == nullptr) {
            problems.push_back("no report view at minute " + std::to_string(minute));
            return;
        }
        // At 100 the last report stays, from an earlier minute.
        if (reading.level == 100) {
            fullMinutes++;
            return;
        }
        const std::string problem =
            report_shape::Problem(view->WindowText(), {reading.acLineStatus, reading.level, minute});
        reportsChecked++;
        if ((minute <= 1000 || minute > kWeek - 1000) && view->WindowText().find(u"3 days") != std::u16string::npos)
            threeDayLinesAtTheEnds++;
        if (!problem.empty() && problems.size() < 10)
            problems.push_back("minute " + std::to_string(minute) + ": " + problem);
    }

    DeviceState Measure() const
    {
        DeviceState state;
        state.heapBytes = HeapBytesInUse();  // first: what follows allocates
        state.residentKiB = ResidentKiB();
        state.topLevelWindows = host::Windows().TopLevelWindows().size();
        if (const host::EditModel* view = host::FindEditModel(g_reportView)) {
            state.textLength = view->Text().size();
            state.textCapacity = view->Text().capacity();
            state.lines = view->LineCount();
            state.lineCapacity = view->Lines().capacity();
            state.canUndo = view->CanUndo();
        }
        return state;
    }

    host::VirtualClock& clock_;
    host::FixedPowerReading& power_;
    long lastMinute_ = 0;
    double waitEnded_ = ThreadCpuSeconds();
};

double Median(std::vector<double>::const_iterator first, std::vector<double>::const_iterator last)
{
    std::vector<double> sorted(first, last);
    std::ranges::nth_element(sorted, sorted.begin() + static_cast<long>(sorted.size() / 2));
    return sorted[sorted.size() / 2];
}

class SimulatedWeek : public support::ProgramInProcess {
protected:
    void SetUp() override
    {
        support::ProgramStart start;
        start.acLineStatus = ReadingAt(0).acLineStatus;
        start.batteryLifePercent = ReadingAt(0).level;
        StartProgram(start);
    }
};

TEST_F(SimulatedWeek, StaysWellFormedFlatAndQuickForTenThousandTicks)
{
    Week week(*clock_, *power_);
    host::Phone().SetEvents(&week);
    const auto started = std::chrono::steady_clock::now();
    const int exitCode = WinMain(instance_, NULL, nullptr, SW_SHOW);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    host::Phone().SetEvents(nullptr);

    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(g_minutesRunning, kWeek);
    for (const std::string& problem : week.problems)
        ADD_FAILURE() << problem;
    EXPECT_EQ(week.reportsChecked + week.fullMinutes, kWeek);
    EXPECT_GT(week.fullMinutes, 0) << "the week has a spell at 100";

    const DeviceState& day1 = week.afterDay1;
    const DeviceState& day7 = week.afterDay7;
    std::printf("simulated week: %ld ticks in %.2f s\n  after day 1: %s\n  after day 7: %s\n", kWeek, seconds,
                Describe(day1).c_str(), Describe(day7).c_str());
    EXPECT_EQ(day7.topLevelWindows, day1.topLevelWindows);
    EXPECT_FALSE(day7.canUndo) << "a refresh leaves nothing to undo";
    // The view holds one report: a few hundred units, whatever it held before.
    EXPECT_LE(day7.textCapacity, 512u) << Describe(day7);
    EXPECT_LE(day7.lineCapacity, 32u) << Describe(day7);
    EXPECT_LE(day7.textCapacity, std::max<size_t>(day1.textCapacity, 2 * day7.textLength)) << Describe(day7);
    // No growth with the ticks: six more days of a leak of a few bytes a tick
    // would hold thousands of blocks more on the heap. The slack is for a
    // buffer that a longer report between the two days left larger.
    EXPECT_LE(day7.heapBytes, day1.heapBytes + 4096) << "day 1: " << Describe(day1) << "; day 7: " << Describe(day7);
    // AddressSanitizer holds freed memory back in its quarantine, so RSS
    // grows there by design; the heap count above covers that build.
    if (!kAddressSanitizer) {
        EXPECT_LE(day7.residentKiB, day1.residentKiB + 64)
            << "day 1: " << Describe(day1) << "; day 7: " << Describe(day7);
    }

    // The first and the last thousand refreshes write reports of the same
    // shape (no three-days line), so that only the cost of the same work is
    // compared. The median of each thousand on this thread's CPU clock is
    // blind to the refreshes that a loaded machine slows (preempted,
    // interrupted); a cost that grew with the ticks would make the last
    // thousand several times the first (the ticks between them are ninefold).
    EXPECT_EQ(week.threeDayLinesAtTheEnds, 0) << "the plan's ends must write reports of one shape";
    ASSERT_EQ(week.refreshSeconds.size(), static_cast<size_t>(kWeek));
    const auto& times = week.refreshSeconds;
    const double first = Median(times.begin(), times.begin() + 1000);
    const double last = Median(times.end() - 1000, times.end());
    std::printf("  CPU time per refresh (median): first 1000 %.1f us, last 1000 %.1f us (ratio %.2f)\n", first * 1e6,
                last * 1e6, last / first);
    EXPECT_LE(last, 3 * first) << "median CPU time of the first 1000 refreshes " << first * 1e6
                               << " us, of the last 1000 " << last * 1e6 << " us";
}

TEST(SimulatedWeekPlan, CoversEveryKindOfReading)
{
    bool charging = false, discharging = false, full = false, unknown = false, empty = false;
    for (long minute = 0; minute <= kWeek; minute++) {
        const Reading r = ReadingAt(minute);
        // The refreshes that are timed against each other all write a report.
        if (minute <= 1000 || minute > kWeek - 1000) {
            EXPECT_NE(r.level, 100) << "minute " << minute;
        }
        charging |= r.acLineStatus == AC_LINE_ONLINE && r.level < 100;
        discharging |= r.acLineStatus == AC_LINE_OFFLINE && r.level < 100;
        full |= r.level == 100;
        unknown |= r.level == BATTERY_PERCENTAGE_UNKNOWN;
        empty |= r.level == 0;
    }
    EXPECT_TRUE(charging && discharging && full && unknown && empty)
        << "charging " << charging << ", discharging " << discharging << ", full " << full << ", unknown " << unknown
        << ", empty " << empty;
}

}  // namespace

// One refresh on the host device: RefreshEstimate samples the power status,
// clears the report view and writes every piece into it, in the program's
// real main window with its real resources. Besides its time, each case
// counts the heap allocations per refresh: the program's own (which must be
// none) and the host device's.
#include "estimator.h"
#include "process_allocations.h"
#include "program_allocations.h"
#include "program_session.h"

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

namespace {

constexpr std::u16string_view kClosingNote = u"the longer i run, the better this guess gets";
constexpr int kCountedRefreshes = 1000;

// A well-formed report: the case's own line, and the closing note last.
bool ReportLooksRight(std::u16string_view expected)
{
    std::u16string text = bench::ProgramSession::ReportText();
    return text.find(expected) != std::u16string::npos && text.ends_with(kClosingNote);
}

void CountAllocationsPerRefresh(benchmark::State& state)
{
    const std::uint64_t programBefore = bench::ProgramAllocations();
    const auto processBefore = bench::ProcessAllocations();
    for (int i = 0; i < kCountedRefreshes; ++i)
        RefreshEstimate();
    const std::uint64_t program = bench::ProgramAllocations() - programBefore;
    // Both read before a counter is set: setting one allocates.
    const auto processAfter = bench::ProcessAllocations();
    state.counters["program_allocs"] = static_cast<double>(program) / kCountedRefreshes;
    if (processAfter)
        state.counters["host_allocs"] =
            static_cast<double>(*processAfter - *processBefore - program) / kCountedRefreshes;
}

void BM_Refresh(benchmark::State& state, BYTE acLineStatus, BYTE level, std::u16string_view expected)
{
    bench::ProgramSession session(acLineStatus, level);
    if (!session.OpenMainWindow()) {
        state.SkipWithError("the main window could not be opened");
        return;
    }
    for (auto _ : state)
        RefreshEstimate();
    if (!ReportLooksRight(expected)) {
        state.SkipWithError("the report after the last refresh is not the expected one");
        return;
    }
    CountAllocationsPerRefresh(state);
    state.counters["report_chars"] = static_cast<double>(bench::ProgramSession::ReportText().size());
}

}  // namespace

// The usual report; on the charger (one piece more); a reading that cannot
// tell (255, 255): no power word, and a negative time left.
BENCHMARK_CAPTURE(BM_Refresh, on_battery_40, BYTE{0}, BYTE{40}, std::u16string_view(u" battery level : 40%"));
BENCHMARK_CAPTURE(BM_Refresh, charging_40, BYTE{1}, BYTE{40}, std::u16string_view(u" charging  level : 40%"));
BENCHMARK_CAPTURE(BM_Refresh, unknown_reading, BYTE{AC_LINE_UNKNOWN}, BYTE{BATTERY_PERCENTAGE_UNKNOWN},
                  std::u16string_view(u" level : 255%"));

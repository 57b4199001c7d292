// The program as a process, timed from outside as a user's device would start
// it: the program in script mode with a tiny script (a reading, the first
// report shown, close), beside `acpi -b`, the one-shot battery report a Linux
// user would run instead. The two are run in pairs, one right after the
// other and in turn first, so that whatever else the machine is doing falls
// on both alike; each side's figure is its median over the pairs.
//
// The program measured is the one scripts/run builds when bench/run names it
// in PELLWORTH_BENCH_PROGRAM; otherwise this build's own.
#include "child_process.h"
#include "temporary_folder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr char kTinyScript[] = "power 0 40\nshow\nclose\n";
constexpr char kFirstReportStart[] = "\" battery level : 40%";
constexpr int kPairs = 400;
// Unmeasured pairs first, so that both programs are in the page cache.
constexpr int kWarmUpPairs = 20;

std::string ProgramPath()
{
    const char* named = std::getenv("PELLWORTH_BENCH_PROGRAM");
    return named && *named ? named : PELLWORTH_PROGRAM;
}

double Milliseconds(std::chrono::nanoseconds duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// Lines acpi prints for a battery it found ("Battery 0: ...").
int BatteriesReported(const std::string& output)
{
    std::istringstream lines(output);
    int count = 0;
    for (std::string line; std::getline(lines, line);)
        count += line.starts_with("Battery ") ? 1 : 0;
    return count;
}

void BM_ScriptRunBesideAcpi(benchmark::State& state)
{
    // A runtime folder of its own: a copy of the program running elsewhere on
    // this machine must not be found.
    bench::TemporaryFolder folder;
    if (folder.Path().empty()) {
        state.SkipWithError("no temporary folder for the script");
        return;
    }
    const std::filesystem::path script = folder.Path() / "first-report.script";
    const std::filesystem::path runtime = folder.Path() / "runtime";
    std::error_code error;
    std::filesystem::create_directory(runtime, error);
    std::ofstream(script) << kTinyScript;
    if (error || !std::filesystem::exists(script)) {
        state.SkipWithError("the script or the runtime folder could not be written");
        return;
    }
    const std::vector<std::string> programArgs = {ProgramPath(), "--device-script", script.string()};
    const std::vector<std::string> programEnvironment = {"XDG_RUNTIME_DIR=" + runtime.string()};
    const std::vector<std::string> acpiArgs = {"acpi", "-b"};

    bool acpiRuns = bench::RunChild(acpiArgs).startError.empty();
    for (int i = 0; i < kWarmUpPairs; ++i) {
        bench::RunChild(programArgs, programEnvironment);
        if (acpiRuns)
            bench::RunChild(acpiArgs);
    }

    std::vector<double> programMs, firstReportMs, acpiMs;
    long peakResidentKb = 0;
    int batteries = 0;
    bool acpiFirst = false;
    for (auto _ : state) {
        bench::ChildRun acpi;
        if (acpiRuns && acpiFirst)
            acpi = bench::RunChild(acpiArgs);
        bench::ChildRun run = bench::RunChild(programArgs, programEnvironment);
        if (acpiRuns && !acpiFirst)
            acpi = bench::RunChild(acpiArgs);
        acpiFirst = !acpiFirst;

        if (!run.startError.empty() || run.exitStatus != 0 || !run.toFirstLine ||
            !run.output.starts_with(kFirstReportStart)) {
            state.SkipWithError(("the program did not show its first report and end with 0: " + run.startError +
                                 " status " + std::to_string(run.exitStatus))
                                    .c_str());
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(run.total).count());
        programMs.push_back(Milliseconds(run.total));
        firstReportMs.push_back(Milliseconds(*run.toFirstLine));
        peakResidentKb = std::max(peakResidentKb, run.peakResidentKb);
        if (acpiRuns) {
            acpiMs.push_back(Milliseconds(acpi.total));
            batteries = BatteriesReported(acpi.output);
        }
    }
    state.counters["median_ms"] = Median(programMs);
    state.counters["first_report_median_ms"] = Median(firstReportMs);
    state.counters["peak_rss_kb"] = static_cast<double>(peakResidentKb);
    if (acpiRuns) {
        state.counters["acpi_median_ms"] = Median(acpiMs);
        state.counters["acpi_batteries"] = batteries;
    }
}

}  // namespace

BENCHMARK(BM_ScriptRunBesideAcpi)->UseManualTime()->Iterations(kPairs)->Unit(benchmark::kMillisecond);

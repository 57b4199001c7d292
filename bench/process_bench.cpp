// The program as a process, timed from outside as a user's device would start
// it: build's pellworth in script mode with a tiny script (a reading, the
// first report shown, close). Beside it, `acpi -b`, the one-shot battery
// report a Linux user would run instead.
#include "child_process.h"
#include "temporary_folder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr char kTinyScript[] = "power 0 40\nshow\nclose\n";
constexpr char kFirstReportStart[] = "\" battery level : 40%";

double Milliseconds(std::chrono::nanoseconds duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

void BM_ScriptRunAsProcess(benchmark::State& state)
{
    // A runtime folder of its own: a copy of the program running elsewhere on
    // this machine must not be found (the new start would hand over to it).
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

    double firstReportMs = 0;
    long peakResidentKb = 0;
    for (auto _ : state) {
        bench::ChildRun run = bench::RunChild({PELLWORTH_PROGRAM, "--device-script", script.string()},
                                              {"XDG_RUNTIME_DIR=" + runtime.string()});
        if (!run.startError.empty() || run.exitStatus != 0 || !run.toFirstLine ||
            !run.output.starts_with(kFirstReportStart)) {
            state.SkipWithError(("the program did not show its first report and end with 0: " + run.startError +
                                 " status " + std::to_string(run.exitStatus))
                                    .c_str());
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(run.total).count());
        firstReportMs += Milliseconds(*run.toFirstLine);
        peakResidentKb = std::max(peakResidentKb, run.peakResidentKb);
    }
    state.counters["first_report_ms"] = benchmark::Counter(firstReportMs, benchmark::Counter::kAvgIterations);
    state.counters["peak_rss_kb"] = static_cast<double>(peakResidentKb);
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

void BM_AcpiBattery(benchmark::State& state)
{
    int batteries = 0;
    long peakResidentKb = 0;
    for (auto _ : state) {
        bench::ChildRun run = bench::RunChild({"acpi", "-b"});
        if (!run.startError.empty()) {
            state.SkipWithError("acpi is not installed here (Debian package acpi)");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(run.total).count());
        batteries = BatteriesReported(run.output);
        peakResidentKb = std::max(peakResidentKb, run.peakResidentKb);
    }
    state.counters["batteries"] = batteries;
    state.counters["peak_rss_kb"] = static_cast<double>(peakResidentKb);
}

}  // namespace

BENCHMARK(BM_ScriptRunAsProcess)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AcpiBattery)->UseManualTime()->Unit(benchmark::kMillisecond);

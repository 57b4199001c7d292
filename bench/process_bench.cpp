// The program as a process, timed from outside as a user's device would start
// it: the program in script mode with a tiny script (a reading, the first
// report shown, close), beside `acpi -b`, the one-shot battery report a Linux
// user would run instead, and beside a static C program that writes one line
// (the floor of any start, bench/one_line.c, named by bench/run in
// PELLWORTH_BENCH_ONE_LINE), and beside the same program linked to the shared
// libraries (PELLWORTH_BENCH_SHARED_PROGRAM), to show what the static link
// buys. They are run in turn, one right after the other and each first in its
// turn, so that whatever else the machine is doing falls on all alike; each
// side's figure is its median over the runs, and each ratio is given for
// kRounds rounds of the runs apart, so that its spread shows.
//
// Typing as a process: 20,000 characters typed into one paragraph beside the
// same text typed in lines of 40, each a script run, in pairs the same way.
//
// The program measured is the one scripts/run builds when bench/run names it
// in PELLWORTH_BENCH_PROGRAM; otherwise this build's own.
#include "child_process.h"
#include "temporary_folder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace {

constexpr char kTinyScript[] = "power 0 40\nshow\nclose\n";
constexpr char kFirstReportStart[] = "\" battery level : 40%";
constexpr int kPairs = 400;
// Unmeasured pairs first, so that both programs are in the page cache.
constexpr int kWarmUpPairs = 20;
constexpr int kRounds = 5;
constexpr size_t kTypedCharacters = 20000;
constexpr size_t kTypedLine = 40;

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

// `name` as found on PATH, the way a shell finds it, or `name` itself. The
// program and the static C program are started by their paths; acpi is too,
// so that none of the three pays for a search of PATH (a failed exec for each
// folder before its own) that the others do not.
std::string FoundOnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string_view folders = path ? path : "";
    while (!folders.empty()) {
        const size_t colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
        const std::string candidate = std::string(folder.empty() ? "." : folder) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return name;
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

// The ratio of the medians of `top` and `bottom` in each of kRounds rounds
// (consecutive runs, the same for both), as counters NAME_round_1.., and the
// median of those rounds' ratios as NAME_ratio.
void RoundRatios(benchmark::State& state, const std::string& name, const std::vector<double>& top,
                 const std::vector<double>& bottom)
{
    const std::size_t each = std::min(top.size(), bottom.size()) / kRounds;
    if (each == 0)
        return;
    std::vector<double> ratios;
    for (int k = 0; k < kRounds; ++k) {
        const auto from = static_cast<std::ptrdiff_t>(k * each), to = static_cast<std::ptrdiff_t>((k + 1) * each);
        const double ratio = Median({top.begin() + from, top.begin() + to}) /
                             Median({bottom.begin() + from, bottom.begin() + to});
        state.counters[name + "_round_" + std::to_string(k + 1)] = ratio;
        ratios.push_back(ratio);
    }
    state.counters[name + "_ratio"] = Median(ratios);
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
    const std::vector<std::string> acpiArgs = {FoundOnPath("acpi"), "-b"};
    const char* oneLine = std::getenv("PELLWORTH_BENCH_ONE_LINE");
    const std::vector<std::string> oneLineArgs = {oneLine && *oneLine ? oneLine : ""};
    const char* shared = std::getenv("PELLWORTH_BENCH_SHARED_PROGRAM");
    const std::vector<std::string> sharedArgs = {shared && *shared ? shared : "", "--device-script", script.string()};

    bool acpiRuns = bench::RunChild(acpiArgs).startError.empty();
    bool oneLineRuns = !oneLineArgs[0].empty() && bench::RunChild(oneLineArgs).startError.empty();
    bool sharedRuns = !sharedArgs[0].empty() && bench::RunChild(sharedArgs, programEnvironment).exitStatus == 0;
    for (int i = 0; i < kWarmUpPairs; ++i) {
        bench::RunChild(programArgs, programEnvironment);
        if (acpiRuns)
            bench::RunChild(acpiArgs);
        if (oneLineRuns)
            bench::RunChild(oneLineArgs);
        if (sharedRuns)
            bench::RunChild(sharedArgs, programEnvironment);
    }

    std::vector<double> programMs, firstReportMs, acpiMs, oneLineMs, sharedMs;
    int batteries = 0;
    int round = 0;
    for (auto _ : state) {
        // Each of the four first in its turn.
        bench::ChildRun acpi, line, run, sharedRun;
        for (int slot = 0; slot < 4; ++slot) {
            switch ((slot + round) % 4) {
            case 0: run = bench::RunChild(programArgs, programEnvironment); break;
            case 1:
                if (acpiRuns)
                    acpi = bench::RunChild(acpiArgs);
                break;
            case 2:
                if (oneLineRuns)
                    line = bench::RunChild(oneLineArgs);
                break;
            default:
                if (sharedRuns)
                    sharedRun = bench::RunChild(sharedArgs, programEnvironment);
                break;
            }
        }
        ++round;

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
        if (oneLineRuns)
            oneLineMs.push_back(Milliseconds(line.total));
        if (sharedRuns)
            sharedMs.push_back(Milliseconds(sharedRun.total));
        if (acpiRuns) {
            acpiMs.push_back(Milliseconds(acpi.total));
            batteries = BatteriesReported(acpi.output);
        }
    }
    state.counters["median_ms"] = Median(programMs);
    state.counters["first_report_median_ms"] = Median(firstReportMs);
    if (acpiRuns) {
        state.counters["acpi_median_ms"] = Median(acpiMs);
        state.counters["acpi_batteries"] = batteries;
    }
    if (oneLineRuns) {
        state.counters["one_line_median_ms"] = Median(oneLineMs);
        RoundRatios(state, "one_line", programMs, oneLineMs);
    }
    if (sharedRuns) {
        state.counters["shared_median_ms"] = Median(sharedMs);
        RoundRatios(state, "shared", sharedMs, programMs);
    }
    // The program's own peak, highest over a few runs apart from the timed ones.
    long peakKb = 0;
    for (int i = 0; i < 10; ++i)
        peakKb = std::max(peakKb, bench::PeakResidentAtExitKb(programArgs, programEnvironment));
    if (peakKb > 0)
        state.counters["peak_hwm_kb"] = static_cast<double>(peakKb);
}

// The same text typed into one paragraph and in lines of 40: an edit lays out
// again only the lines it changes, so one long paragraph costs about what
// short lines do.
void BM_TypingOneParagraphBesideLines(benchmark::State& state)
{
    bench::TemporaryFolder folder;
    if (folder.Path().empty()) {
        state.SkipWithError("no temporary folder for the scripts");
        return;
    }
    // Words of prose-like lengths, the same every run.
    std::string text;
    uint32_t seed = 24;
    while (text.size() < kTypedCharacters) {
        seed = seed * 1664525u + 1013904223u;
        text.append(2 + (seed >> 24) % 8, static_cast<char>('a' + (seed >> 16) % 26));
        text += ' ';
    }
    text.resize(kTypedCharacters);
    const std::filesystem::path paragraph = folder.Path() / "paragraph.script";
    const std::filesystem::path lines = folder.Path() / "lines.script";
    {
        std::ofstream one(paragraph), many(lines);
        one << "power 0 40\n";
        many << "power 0 40\n";
        for (size_t at = 0; at < text.size(); at += kTypedLine) {
            const std::string piece = text.substr(at, kTypedLine);
            one << "type " << piece << "\n";
            many << "type " << piece << "\nkey enter\n";
        }
        one << "close\n";
        many << "close\n";
    }
    const std::vector<std::string> environment = {"XDG_RUNTIME_DIR=" + folder.Path().string()};
    const std::vector<std::string> oneArgs = {ProgramPath(), "--device-script", paragraph.string()};
    const std::vector<std::string> manyArgs = {ProgramPath(), "--device-script", lines.string()};
    std::vector<double> oneMs, manyMs, ratios;
    bool oneFirst = true;
    for (auto _ : state) {
        bench::ChildRun one, many;
        if (oneFirst)
            one = bench::RunChild(oneArgs, environment);
        many = bench::RunChild(manyArgs, environment);
        if (!oneFirst)
            one = bench::RunChild(oneArgs, environment);
        oneFirst = !oneFirst;
        if (one.exitStatus != 0 || many.exitStatus != 0) {
            state.SkipWithError("a typing script did not end with 0");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(one.total).count());
        oneMs.push_back(Milliseconds(one.total));
        manyMs.push_back(Milliseconds(many.total));
        ratios.push_back(Milliseconds(one.total) / Milliseconds(many.total));
    }
    state.counters["paragraph_median_ms"] = Median(oneMs);
    state.counters["lines_median_ms"] = Median(manyMs);
    state.counters["median_ratio"] = Median(ratios);
}

}  // namespace

BENCHMARK(BM_ScriptRunBesideAcpi)->UseManualTime()->Iterations(kPairs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypingOneParagraphBesideLines)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

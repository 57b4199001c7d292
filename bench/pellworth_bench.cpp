// The benchmarks' entry point. Before anything is measured it makes sure the
// allocation counts can be trusted: an allocation inside the program's
// counted copy must be counted as the program's, and the process-wide hook
// must see it too.
#include "allocation_canary.h"
#include "process_allocations.h"
#include "program_allocations.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

bool ProgramAllocationsAreCounted()
{
    const std::uint64_t programBefore = bench::ProgramAllocations();
    const auto processBefore = bench::ProcessAllocations();
    int* value = bench::CanaryNew();
    void* block = bench::CanaryMalloc(16);
    const std::uint64_t program = bench::ProgramAllocations() - programBefore;
    const auto processAfter = bench::ProcessAllocations();
    delete value;
    std::free(block);
    if (program != 2) {
        std::fprintf(stderr, "pellworth_bench: 2 allocations in the program's code were counted as %llu\n",
                     static_cast<unsigned long long>(program));
        return false;
    }
    if (processAfter && *processAfter - *processBefore < 2) {
        std::fprintf(stderr, "pellworth_bench: the process-wide hook missed the program's allocations\n");
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    if (!ProgramAllocationsAreCounted())
        return 1;
    benchmark::AddCustomContext("program_allocations_counted", "yes (canary checked)");
    benchmark::AddCustomContext("host_allocations_counted", bench::ProcessAllocations() ? "yes" : "no (sanitizer build)");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

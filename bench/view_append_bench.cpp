// What one piece costs as the view grows: ReportAppend into a view already
// holding N characters. The report itself stays under 200 characters; this
// shows how the host's edit control scales should a view hold more (text the
// user typed, say).
#include "program_session.h"
#include "report.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

// Words of nine letters and a space, so the view wraps as prose would.
std::u16string Prose(size_t length)
{
    std::u16string text(length, u'a');
    for (size_t i = 9; i < length; i += 10)
        text[i] = u' ';
    return text;
}

void BM_AppendToView(benchmark::State& state)
{
    constexpr int kAppendsPerFill = 64;
    bench::ProgramSession session(0, 40);
    if (!session.OpenMainWindow()) {
        state.SkipWithError("the main window could not be opened");
        return;
    }
    const std::u16string fill = Prose(static_cast<size_t>(state.range(0)));
    int appended = kAppendsPerFill;
    for (auto _ : state) {
        // Filled afresh now and then, outside the timed part, so the view
        // stays at its size.
        if (appended == kAppendsPerFill) {
            SetWindowTextW(g_reportView, fill.c_str());
            // A new text waits to be laid out until something asks for its
            // lines, and so would the pieces put after it: asked now, the
            // view is laid out and each piece is laid out as it comes.
            SendMessageW(g_reportView, EM_GETLINECOUNT, 0, 0);
            appended = 0;
        }
        const auto start = std::chrono::steady_clock::now();
        ReportAppend(u"time left: 16h");
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        ++appended;
    }
}

}  // namespace

BENCHMARK(BM_AppendToView)->Arg(100)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMicrosecond);

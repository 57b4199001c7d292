#include "host/device/call_record.h"

namespace host {

namespace {
// Constant-initialised to zeros, so it is in .bss: the ring exists before any
// call and costs nothing to start. Without constinit the compiler may fill its
// 300 KB in a static constructor, a page fault a page in every run.
constinit CallRecord g_calls;
}  // namespace

CallRecord& Calls() { return g_calls; }

RecordedCall* CallRecord::Begin(const char* function, bool message)
{
    if (depth != 0)
        return nullptr;
    RecordedCall& entry = ring_[next_ % kCapacity];
    entry.sequence = next_++;
    entry.function = function;
    entry.message = message;
    entry.hasResult = false;
    entry.count = 0;
    entry.result = 0;
    entry.textsUsed = 0;
    return &entry;
}

void CallRecord::SetResult(uint64_t sequence, int64_t result)
{
    // A call that outlived a whole turn of the ring has lost its entry.
    RecordedCall& entry = ring_[sequence % kCapacity];
    if (entry.sequence != sequence || sequence >= next_)
        return;
    entry.result = result;
    entry.hasResult = true;
}

void CallRecord::Clear() { clearedAt_ = next_; }

std::vector<RecordedCall> CallRecord::Entries() const
{
    std::vector<RecordedCall> entries;
    uint64_t first = next_ - clearedAt_ > kCapacity ? next_ - kCapacity : clearedAt_;
    for (uint64_t sequence = first; sequence < next_; ++sequence)
        entries.push_back(ring_[sequence % kCapacity]);
    return entries;
}

uint64_t CallRecord::Dropped() const { return next_ - clearedAt_ > kCapacity ? next_ - clearedAt_ - kCapacity : 0; }

ProgramCode::ProgramCode(const void* window, unsigned message, uintptr_t wParam, intptr_t lParam)
    : savedDepth_(Calls().depth)
{
    Calls().depth = 0;
    if (RecordedCall* entry = Calls().Begin("message", true)) {
        Describe(*entry, entry->arguments[entry->count++], window);
        Describe(*entry, entry->arguments[entry->count++], message);
        Describe(*entry, entry->arguments[entry->count++], wParam);
        Describe(*entry, entry->arguments[entry->count++], lParam);
    }
}

}  // namespace host

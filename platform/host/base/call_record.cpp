#include "host/base/call_record.h"

namespace host {

struct CallRecord::Store {
    RecordedCall ring[kCapacity];
};

namespace {
// Constant-initialised to zeros, so that it is in .bss: the ring exists
// before any call, costs nothing to start and is touched only by calls kept.
constinit CallRecord::Store g_store;
}  // namespace

constinit CallRecord g_callRecord(g_store);

RecordedCall* CallRecord::Keep(const char* function, bool message)
{
    RecordedCall& entry = store_.ring[next_ % kCapacity];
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
    RecordedCall& entry = store_.ring[sequence % kCapacity];
    if (entry.sequence != sequence || sequence >= next_)
        return;
    entry.result = result;
    entry.hasResult = true;
}

void CallRecord::Start()
{
    startedAt_ = next_;
    keeping_ = true;
}

void CallRecord::Stop() { keeping_ = false; }

std::vector<RecordedCall> CallRecord::Entries() const
{
    std::vector<RecordedCall> entries;
    uint64_t first = next_ - startedAt_ > kCapacity ? next_ - kCapacity : startedAt_;
    for (uint64_t sequence = first; sequence < next_; ++sequence)
        entries.push_back(store_.ring[sequence % kCapacity]);
    return entries;
}

uint64_t CallRecord::Dropped() const { return next_ - startedAt_ > kCapacity ? next_ - startedAt_ - kCapacity : 0; }

ProgramCode::ProgramCode(const void* window, unsigned message, uintptr_t wParam, intptr_t lParam)
    : savedDepth_(Calls().depth)
{
    Calls().depth = 0;
    if (RecordedCall* entry = Calls().Begin("message", true)) {
        Describe(*entry, entry->count++, window);
        Describe(*entry, entry->count++, message);
        Describe(*entry, entry->count++, wParam);
        Describe(*entry, entry->count++, lParam);
    }
}

}  // namespace host

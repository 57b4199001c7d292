#include "host/base/call_record.h"

#include <algorithm>

namespace host {

namespace {
// Texts are written one after another, back to the start where the next
// might not fit. Room for every text of a whole turn of the ring (and the one
// piece lost at that turn's wrap), so a text lives as long as its entry.
constexpr size_t kTextStore =
    CallRecord::kCapacity * RecordedCall::kTexts * RecordedCall::kTextUnits + RecordedCall::kTextUnits;
}  // namespace

// The ring is a whole number of pages and its texts start a page of their
// own, so a short run touches as few pages as its calls fill.
struct CallRecord::Store {
    StoredCall ring[kCapacity];
    char16_t texts[kTextStore] = {};
};

namespace {
// Constant-initialised to zeros, so both are in .bss: the ring exists before
// any call and costs nothing to start. Without constinit the compiler may
// fill its 280 KB in a static constructor, a page fault a page in every run.
// The record itself (the depth each device call counts, whether calls are
// kept) is small and lies among the other small values, in pages a run
// touches anyway; the store is touched only by calls kept.
alignas(4096) constinit CallRecord::Store g_store;
constinit CallRecord g_calls(g_store);
}  // namespace

CallRecord& Calls() { return g_calls; }

StoredCall* CallRecord::Begin(const char* function, bool message)
{
    if (depth != 0 || !keeping_)
        return nullptr;
    StoredCall& entry = store_.ring[next_ % kCapacity];
    entry.sequence = next_++;
    entry.function = function;
    entry.message = message;
    entry.hasResult = false;
    entry.count = 0;
    entry.result = 0;
    entry.textsUsed = 0;
    return &entry;
}

void CallRecord::KeepText(StoredCall& entry, size_t index, const char16_t* text)
{
    if (textNext_ + RecordedCall::kTextUnits > kTextStore)
        textNext_ = 0;
    const uint8_t slot = entry.textsUsed++;
    char16_t* out = store_.texts + textNext_;
    size_t length = 0;
    while (length < RecordedCall::kTextUnits && text[length] != 0) {
        out[length] = text[length];
        ++length;
    }
    entry.textAt[slot] = static_cast<uint32_t>(textNext_);
    entry.textLengths[slot] = static_cast<uint8_t>(length);
    entry.textCut[slot] = length == RecordedCall::kTextUnits && text[length] != 0;
    entry.kinds[index] = RecordedArgument::Kind::Text;
    entry.slots[index] = slot;
    textNext_ += length;
}

void CallRecord::SetResult(uint64_t sequence, int64_t result)
{
    // A call that outlived a whole turn of the ring has lost its entry.
    StoredCall& entry = store_.ring[sequence % kCapacity];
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
    for (uint64_t sequence = first; sequence < next_; ++sequence) {
        const StoredCall& stored = store_.ring[sequence % kCapacity];
        RecordedCall& entry = entries.emplace_back();
        entry.sequence = stored.sequence;
        entry.function = stored.function;
        entry.message = stored.message;
        entry.hasResult = stored.hasResult;
        entry.count = stored.count;
        entry.result = stored.result;
        for (size_t k = 0; k < stored.count; ++k)
            entry.arguments[k] = {stored.values[k], stored.kinds[k], stored.slots[k]};
        entry.textsUsed = stored.textsUsed;
        for (size_t k = 0; k < stored.textsUsed; ++k) {
            std::copy_n(store_.texts + stored.textAt[k], stored.textLengths[k], entry.texts[k]);
            entry.textLengths[k] = stored.textLengths[k];
            entry.textCut[k] = stored.textCut[k];
        }
    }
    return entries;
}

uint64_t CallRecord::Dropped() const { return next_ - startedAt_ > kCapacity ? next_ - startedAt_ - kCapacity : 0; }

ProgramCode::ProgramCode(const void* window, unsigned message, uintptr_t wParam, intptr_t lParam)
    : savedDepth_(Calls().depth)
{
    Calls().depth = 0;
    if (StoredCall* entry = Calls().Begin("message", true)) {
        Describe(*entry, entry->count++, window);
        Describe(*entry, entry->count++, message);
        Describe(*entry, entry->count++, wParam);
        Describe(*entry, entry->count++, lParam);
    }
}

}  // namespace host

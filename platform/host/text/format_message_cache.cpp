#include "host/text/format_message_cache.h"

#include <algorithm>
#include <cstring>

namespace host::message {

namespace {
// Zeros before any call: in .bss, no start-up work; the store page-aligned
// and a page long, so using it costs one page fault.
static_assert(sizeof(TemplateCache::Store) <= 4096);
alignas(4096) constinit TemplateCache::Store g_templateStore;
constinit TemplateCache g_templates(g_templateStore);

// Collects a template's pieces into the cache's storage, each text piece
// moved to the cache's copy of the template (or kept where it is, for the
// reader's own constants, %t and %r).
class PieceCollector final : public PieceSink {
public:
    PieceCollector(std::u16string_view source, const char16_t* copy, Piece* out, size_t room)
        : source_(source), copy_(copy), out_(out), room_(room)
    {
    }

    bool Take(const Piece& piece) override
    {
        if (count_ == room_) {
            overflow_ = true;
            return false;
        }
        Piece kept = piece;
        if (Text* text = std::get_if<Text>(&kept)) {
            const char16_t* at = text->units.data();
            if (at >= source_.data() && at < source_.data() + source_.size())
                text->units = std::u16string_view(copy_ + (at - source_.data()), text->units.size());
        }
        out_[count_++] = kept;
        return true;
    }

    size_t Count() const { return count_; }
    bool Overflowed() const { return overflow_; }

private:
    std::u16string_view source_;
    const char16_t* copy_;
    Piece* out_;
    size_t room_;
    size_t count_ = 0;
    bool overflow_ = false;
};
}  // namespace

TemplateCache& Templates() { return g_templates; }

const TemplateCache::Entry* TemplateCache::Find(std::u16string_view text, bool ignoreInserts) const
{
    for (size_t n = 0, k = lastFound_ + 1; n < entryCount_; ++n, ++k) {
        if (k >= entryCount_)
            k = 0;
        const Entry& entry = store_.entries[k];
        if (entry.address == text.data() && entry.length == text.size() && entry.ignoreInserts == ignoreInserts &&
            std::memcmp(store_.units + entry.unitsAt, text.data(), text.size() * sizeof(char16_t)) == 0) {
            lastFound_ = k;
            return &entry;
        }
    }
    return nullptr;
}

const TemplateCache::Entry* TemplateCache::Read(std::u16string_view text, bool ignoreInserts)
{
    if (entryCount_ == kEntries || text.size() > kUnits - unitsUsed_)
        return nullptr;
    char16_t* copy = store_.units + unitsUsed_;
    std::copy(text.begin(), text.end(), copy);
    PieceCollector collector(text, copy, store_.pieces + piecesUsed_, kPieces - piecesUsed_);
    if (!ReadTemplate(text, ignoreInserts, collector) || collector.Overflowed())
        return nullptr;
    Entry& entry = store_.entries[entryCount_++];
    entry = {text.data(), static_cast<uint32_t>(unitsUsed_), static_cast<uint32_t>(text.size()),
             static_cast<uint32_t>(piecesUsed_), static_cast<uint32_t>(collector.Count()), ignoreInserts};
    // The survey of the inserts a call would make, made once: every insert
    // is added to the plan, as a call's own survey does.
    SlotPlan plan;
    for (size_t k = 0; k < collector.Count(); ++k) {
        if (const Insert* insert = std::get_if<Insert>(&store_.pieces[piecesUsed_ + k])) {
            entry.hasInserts = true;
            entry.planHolds = plan.Add(*insert) && entry.planHolds;
        }
    }
    entry.surveyed = plan.KeepInto(entry.kinds);
    unitsUsed_ += text.size();
    piecesUsed_ += collector.Count();
    return &entry;
}

const TemplateCache::Entry* TemplateCache::Keep(std::u16string_view text, bool ignoreInserts)
{
    const Entry* entry = Find(text, ignoreInserts);
    return entry ? entry : Read(text, ignoreInserts);
}

void TemplateCache::Replay(const Entry& entry, PieceSink& sink) const
{
    for (size_t k = 0; k < entry.pieceCount; ++k)
        if (!sink.Take(store_.pieces[entry.piecesAt + k]))
            return;
}

}  // namespace host::message

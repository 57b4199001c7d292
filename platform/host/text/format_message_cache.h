// Templates read before, kept as their pieces, so that a template formatted
// again and again (the program's report, each minute) is read once rather
// than twice a call. Fixed storage, filled in turn and never emptied: once it
// is full, other templates are read as before, every call. A template is
// found by its address and its whole text, so a buffer written again with a
// new template is never taken for the old one.
#pragma once

#include "host/text/format_message_arguments.h"
#include "host/text/format_message_template.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace host::message {

class TemplateCache {
public:
    struct Entry;
    // The template `text` as kept, found or read now; null when it is not
    // and cannot be (malformed, or no room left): the caller reads it itself.
    const Entry* Keep(std::u16string_view text, bool ignoreInserts);
    // Hands a kept template's pieces to `sink` as ReadTemplate would.
    void Replay(const Entry& entry, PieceSink& sink) const;

    struct Entry {
        const char16_t* address = nullptr;
        uint32_t unitsAt = 0;
        uint32_t length = 0;
        uint32_t piecesAt = 0;
        uint32_t pieceCount = 0;
        bool ignoreInserts = false;
        // What a first reading learns of the inserts, kept so that a call
        // need not read the pieces for it (when surveyed: the slots read
        // are among the first few).
        bool surveyed = false;
        bool hasInserts = false;
        bool planHolds = true;
        SlotPlan::KeptKinds kinds{};
    };
    // Room for the program's report (ten templates, ~250 units, ~30 pieces)
    // twice over, all in one page: a short run touches it once.
    static constexpr size_t kEntries = 16;
    static constexpr size_t kUnits = 512;
    static constexpr size_t kPieces = 48;

    struct Store {
        // All zeros, so that the store is in .bss and costs a run nothing
        // until it is written (an entry is looked at only once a reading has
        // written it whole).
        static constexpr std::array<Entry, kEntries> NoEntries()
        {
            std::array<Entry, kEntries> none{};
            for (Entry& entry : none)
                entry.planHolds = false;
            return none;
        }
        std::array<Entry, kEntries> entries = NoEntries();
        char16_t units[kUnits] = {};
        Piece pieces[kPieces];
    };

    constexpr explicit TemplateCache(Store& store) : store_(store) {}
    TemplateCache(const TemplateCache&) = delete;
    TemplateCache& operator=(const TemplateCache&) = delete;

private:
    const Entry* Find(std::u16string_view text, bool ignoreInserts) const;
    const Entry* Read(std::u16string_view text, bool ignoreInserts);

    // The counts, read by every look-up, are kept apart from the store, so
    // that the store's page is first touched by a write (one page fault), not
    // by a read of zeros that a write then faults again.
    Store& store_;
    size_t entryCount_ = 0;
    // Where the last template was found: a program formats its templates in
    // the same order each time, so the next is most often the one after it.
    mutable size_t lastFound_ = 0;
    size_t unitsUsed_ = 0;
    size_t piecesUsed_ = 0;
};

TemplateCache& Templates();

}  // namespace host::message

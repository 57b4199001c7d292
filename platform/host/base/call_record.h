// The calls the program makes of the device, in order, kept in a fixed ring
// at no cost to a tick: no allocation, a few stores a call. Only the
// program's own calls are kept: a call the device makes while it serves one
// (a message box creating its window, a window procedure of the device's own
// controls) is not. Messages the device delivers to the program's window
// procedures are kept too, in their place. Tests read the ring to hold the
// program's conversation with the device to the one expected; the ring keeps
// calls only once a reader has started it, so a run of the program, which has
// no reader, touches none of its memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <vector>

namespace host {

// One argument as recorded: a number, an address (a handle or a pointer,
// compared by value) or a text, copied up to kTextUnits units.
struct RecordedArgument {
    enum class Kind : uint8_t { Number, Address, Text };
    int64_t value = 0;  // the number, the address, or the text's address
    Kind kind = Kind::Number;
    uint8_t text = 0;   // Text: which of the call's text slots holds it
};

struct RecordedCall {
    static constexpr size_t kArguments = 12;
    static constexpr size_t kTexts = 2;
    static constexpr size_t kTextUnits = 96;

    uint64_t sequence = 0;
    // The call's name, or the message's window procedure ("message"): a
    // static string, never owned. Null only in an entry never used, so that
    // the ring is all zeros and needs no start-up work (see call_record.cpp).
    const char* function = nullptr;
    bool message = false;  // delivered to the program, not asked by it
    bool hasResult = false;
    uint8_t count = 0;
    int64_t result = 0;
    RecordedArgument arguments[kArguments];
    char16_t texts[kTexts][kTextUnits] = {};
    uint8_t textsUsed = 0;
    uint8_t textLengths[kTexts] = {};
    bool textCut[kTexts] = {};

    std::u16string_view Text(const RecordedArgument& argument) const
    {
        return {texts[argument.text], textLengths[argument.text]};
    }
};

class CallRecord {
public:
    static constexpr size_t kCapacity = 512;

    // The ring: ~300 KB of zeros until calls are kept.
    struct Store;
    constexpr explicit CallRecord(Store& store) : store_(store) {}
    CallRecord(const CallRecord&) = delete;
    CallRecord& operator=(const CallRecord&) = delete;

    // Starts an entry; null when the record is not started or the call is
    // not the program's (the device is serving another call), and so not kept.
    // Inline, as every call of the device begins here and most are not kept.
    RecordedCall* Begin(const char* function, bool message)
    {
        if (depth != 0 || !keeping_)
            return nullptr;
        return Keep(function, message);
    }
    void SetResult(uint64_t sequence, int64_t result);
    // Keeps the calls made from now on, forgetting any kept before.
    void Start();
    // Keeps no more calls; those kept stay readable.
    void Stop();

    // The entries kept, oldest first (tests only: this allocates).
    std::vector<RecordedCall> Entries() const;
    // Entries made since the last Start that the ring no longer holds.
    uint64_t Dropped() const;

    // How deep the device is in its own calls; 0 while the program's code runs.
    int depth = 0;

private:
    RecordedCall* Keep(const char* function, bool message);

    Store& store_;
    bool keeping_ = false;
    uint64_t next_ = 0;
    uint64_t startedAt_ = 0;
};

// The process's record, reached inline: it is asked at every call.
extern constinit CallRecord g_callRecord;
inline CallRecord& Calls() { return g_callRecord; }

// Converts a call's arguments to their recorded form.
inline void Describe(RecordedCall& entry, size_t index, const char16_t* text)
{
    RecordedArgument& argument = entry.arguments[index];
    argument = {static_cast<int64_t>(reinterpret_cast<uintptr_t>(text)), RecordedArgument::Kind::Address, 0};
    // A small number in place of a text is an atom or a resource id; past
    // the call's text slots, the address alone is kept.
    if (text == nullptr || reinterpret_cast<uintptr_t>(text) >> 16 == 0 || entry.textsUsed == RecordedCall::kTexts)
        return;
    const uint8_t slot = entry.textsUsed++;
    uint8_t length = 0;
    while (length < RecordedCall::kTextUnits && text[length] != 0) {
        entry.texts[slot][length] = text[length];
        ++length;
    }
    entry.textLengths[slot] = length;
    entry.textCut[slot] = length == RecordedCall::kTextUnits && text[length] != 0;
    argument.kind = RecordedArgument::Kind::Text;
    argument.text = slot;
}

template <typename T>
void Describe(RecordedCall& entry, size_t index, T value)
{
    // Every field is written: the ring's entries are used again and again.
    RecordedArgument& argument = entry.arguments[index];
    if constexpr (std::is_pointer_v<T>) {
        argument = {static_cast<int64_t>(reinterpret_cast<uintptr_t>(value)), RecordedArgument::Kind::Address, 0};
    } else {
        static_assert(std::is_integral_v<T> || std::is_enum_v<T>, "a recorded argument is a number, a pointer or a text");
        argument = {static_cast<int64_t>(value), RecordedArgument::Kind::Number, 0};
    }
}

// A message parameter that carries a text for some messages and a number
// for the others.
struct MessageParameter {
    const char16_t* text = nullptr;
    int64_t number = 0;
};

inline void Describe(RecordedCall& entry, size_t index, MessageParameter parameter)
{
    if (parameter.text) {
        Describe(entry, index, parameter.text);
        return;
    }
    Describe(entry, index, parameter.number);
}

// A device call in progress: recorded if the program made it, and marks the
// device as busy until it returns, so that what it calls in turn is not.
class ApiCall {
public:
    template <typename... Args>
    explicit ApiCall(const char* function, Args... args) : entry_(Calls().Begin(function, false))
    {
        static_assert(sizeof...(Args) <= RecordedCall::kArguments);
        if (entry_) {
            sequence_ = entry_->sequence;
            (Add(args), ...);
        }
        Calls().depth++;
    }
    ~ApiCall() { Calls().depth--; }
    ApiCall(const ApiCall&) = delete;
    ApiCall& operator=(const ApiCall&) = delete;

    template <typename T>
    T Returns(T value)
    {
        if (entry_) {
            int64_t recorded = 0;
            if constexpr (std::is_pointer_v<T>)
                recorded = static_cast<int64_t>(reinterpret_cast<uintptr_t>(value));
            else
                recorded = static_cast<int64_t>(value);
            Calls().SetResult(sequence_, recorded);
        }
        return value;
    }

private:
    template <typename T>
    void Add(T value)
    {
        Describe(*entry_, entry_->count++, value);
    }
    RecordedCall* entry_;
    uint64_t sequence_ = 0;
};

// The device runs the program's code (a window procedure of the program's
// class): what it calls meanwhile is the program's again. The message itself
// is recorded first.
class ProgramCode {
public:
    ProgramCode(const void* window, unsigned message, uintptr_t wParam, intptr_t lParam);
    ~ProgramCode() { Calls().depth = savedDepth_; }
    ProgramCode(const ProgramCode&) = delete;
    ProgramCode& operator=(const ProgramCode&) = delete;

private:
    int savedDepth_;
};

}  // namespace host

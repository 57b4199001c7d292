// The arguments of a FormatMessageW call as numbered slots, 1 upwards.
#pragma once

#include "device.h"
#include "host/text/format_message_template.h"

#include <array>
#include <cstdarg>
#include <cstdint>

namespace host::message {

// The C type a slot is read as from a va_list.
enum class SlotKind : unsigned char { Unknown, Int32, UInt32, Int64, UInt64, IntPtr, UIntPtr, Pointer };

// What an insert's field reads its value as.
SlotKind KindFor(const FieldSpec& field);

// One slot's value. Integers keep their value in `number` (32-bit reads
// sign- or zero-extended as their type is); a pointer is in `pointer` and,
// by its address, in `number`.
struct ArgumentValue {
    std::uint64_t number = 0;
    const void* pointer = nullptr;
};

class ArgumentSource {
public:
    virtual ~ArgumentSource() = default;
    // slot is 1..kLastSlot.
    virtual ArgumentValue Get(unsigned slot) = 0;
};

// FORMAT_MESSAGE_ARGUMENT_ARRAY: every slot is a DWORD_PTR of the array,
// an integer or a pointer as the insert reads it.
class ArrayArguments final : public ArgumentSource {
public:
    explicit ArrayArguments(const DWORD_PTR* values) : values_(values) {}
    ArgumentValue Get(unsigned slot) override;

private:
    const DWORD_PTR* values_;
};

// How each slot of a va_list is to be read: as the first insert that names it
// asks. A slot no insert names is read as a 32-bit number, the width of a
// slot on the device.
class SlotPlan {
public:
    // Adds the slots an insert reads, in the template's order; false when one
    // slot is read as a number and also used as a string: the device would
    // follow the number as a pointer.
    bool Add(const Insert& insert);

    SlotKind KindOf(unsigned slot) const { return kinds_[slot]; }

    // The first slots' kinds, for a plan kept beside its template: false when
    // a later slot is read, which such a copy cannot hold.
    static constexpr unsigned kKeptSlots = 8;
    using KeptKinds = std::array<SlotKind, kKeptSlots>;
    bool KeepInto(KeptKinds& kinds) const;
    void TakeFrom(const KeptKinds& kinds);

private:
    bool Require(unsigned slot, SlotKind kind);

    std::array<SlotKind, kLastSlot + 1> kinds_{};
};

// A va_list read lazily and once each, in slot order: slot k is read only
// when an insert needs it, and after slots 1..k-1, so an insert numbered
// before an earlier one and a repeated insert both see the device's values.
// A 64-bit value takes one slot number. The values read are kept in place:
// there are at most kLastSlot of them. The plan must outlive the reader.
class VaListArguments final : public ArgumentSource {
public:
    VaListArguments() = default;
    VaListArguments(va_list* list, const SlotPlan& plan) { Start(list, plan); }
    // Begins reading `list` as `plan` says, from its first slot.
    void Start(va_list* list, const SlotPlan& plan)
    {
        list_ = list;
        plan_ = &plan;
        readCount_ = 0;
    }
    ArgumentValue Get(unsigned slot) override;

private:
    // Left unset until read: a call reads a slot or two of the hundred, and
    // clearing them all cost more than formatting the message.
    struct ReadValue {
        std::uint64_t number;
        const void* pointer;
    };

    ArgumentValue ReadNext(SlotKind kind);

    va_list* list_ = nullptr;
    const SlotPlan* plan_ = nullptr;
    std::array<ReadValue, kLastSlot> read_;
    unsigned readCount_ = 0;
};

}  // namespace host::message

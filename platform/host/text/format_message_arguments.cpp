// Reading FormatMessageW's arguments from an array or a va_list.
#include "host/text/format_message_arguments.h"

namespace host::message {

// Picks the type va_arg must read for a value. The conversion decides first: for strings and
// characters the size prefix is not looked at, and for the rest size and signedness decide
// together.
SlotKind KindFor(const FieldSpec& field)
{
    switch (field.conversion) {
    case u's':
    case u'S':
        return SlotKind::Pointer;
    case u'c':
    case u'C':
        return SlotKind::Int32;  // a character is passed promoted to int
    default:
        break;
    }
    const bool isSigned = IsSignedConversion(field.conversion);
    switch (field.size) {
    case SizePrefix::LongLong:
    case SizePrefix::Int64:
        return isSigned ? SlotKind::Int64 : SlotKind::UInt64;
    case SizePrefix::PointerSized:
        return isSigned ? SlotKind::IntPtr : SlotKind::UIntPtr;
    default:
        // A short is passed promoted to int; long is 32-bit on the device.
        return isSigned ? SlotKind::Int32 : SlotKind::UInt32;
    }
}

// Slots count from 1, so slot 1 is values_[0]. Array elements all have one width, so no plan is
// needed: the same element is handed out both as number and as pointer.
ArgumentValue ArrayArguments::Get(unsigned slot)
{
    const DWORD_PTR value = values_[slot - 1];
    return ArgumentValue{value, reinterpret_cast<const void*>(value)};
}

// Stops at the first slot that conflicts, leaving the later ones of this insert unplanned.
bool SlotPlan::Add(const Insert& insert)
{
    const InsertSlots slots = SlotsOf(insert);
    if (slots.width && !Require(*slots.width, SlotKind::Int32))
        return false;
    if (slots.precision && !Require(*slots.precision, SlotKind::Int32))
        return false;
    return Require(slots.value, KindFor(insert.field));
}

// The first use of a slot fixes its kind. Pointer then Int32 holds and stays Pointer; Int32 then
// Pointer returns false.
bool SlotPlan::Require(unsigned slot, SlotKind kind)
{
    SlotKind& planned = kinds_[slot];
    if (planned == SlotKind::Unknown) {
        planned = kind;
        return true;
    }
    // A pointer printed as a number prints its address; a number used as a
    // pointer has nothing to point at.
    return kind != SlotKind::Pointer || planned == SlotKind::Pointer;
}

bool SlotPlan::KeepInto(KeptKinds& kinds) const
{
    // A plan that uses a slot beyond kKeptSlots is refused before `kinds` is touched.
    for (unsigned slot = kKeptSlots + 1; slot < kinds_.size(); ++slot)
        if (kinds_[slot] != SlotKind::Unknown)
            return false;
    for (unsigned slot = 1; slot <= kKeptSlots; ++slot)
        kinds[slot - 1] = kinds_[slot];
    return true;
}

void SlotPlan::TakeFrom(const KeptKinds& kinds)
{
    for (unsigned slot = 1; slot <= kKeptSlots; ++slot)
        kinds_[slot] = kinds[slot - 1];
}

// A va_list only moves forward, so values are stored as they are read. If Get(3) comes first,
// slots 1 to 3 are read in turn, and a later Get(1) returns read_[0].
ArgumentValue VaListArguments::Get(unsigned slot)
{
    while (readCount_ < slot) {
        const ArgumentValue value = ReadNext(plan_->KindOf(readCount_ + 1));
        read_[readCount_] = ReadValue{value.number, value.pointer};
        ++readCount_;
    }
    return ArgumentValue{read_[slot - 1].number, read_[slot - 1].pointer};
}

ArgumentValue VaListArguments::ReadNext(SlotKind kind)
{
    va_list& list = *list_;
    switch (kind) {
    case SlotKind::UInt32:
        return ArgumentValue{va_arg(list, unsigned int), nullptr};
    case SlotKind::Int64:
        return ArgumentValue{static_cast<std::uint64_t>(va_arg(list, long long)), nullptr};
    case SlotKind::UInt64:
        return ArgumentValue{va_arg(list, unsigned long long), nullptr};
    case SlotKind::IntPtr:
        return ArgumentValue{static_cast<std::uint64_t>(va_arg(list, std::intptr_t)), nullptr};
    case SlotKind::UIntPtr:
        return ArgumentValue{va_arg(list, std::uintptr_t), nullptr};
    case SlotKind::Pointer: {
        const void* pointer = va_arg(list, const void*);
        return ArgumentValue{reinterpret_cast<std::uintptr_t>(pointer), pointer};
    }
    // A slot no insert names still has to be stepped over to reach the next, and is read as an
    // int.
    case SlotKind::Unknown:
    case SlotKind::Int32:
        break;
    }
    // Widened with its sign: -1 becomes 0xFFFFFFFFFFFFFFFF, whereas UInt32 fills the upper half
    // with zeros.
    return ArgumentValue{static_cast<std::uint64_t>(static_cast<std::int64_t>(va_arg(list, int))), nullptr};
}

}  // namespace host::message

// Formatting the value of one FormatMessageW insert.
#include "host/text/format_message_field.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace host::message {

namespace {

constexpr std::u16string_view kNull = u"(null)";

// Width and precision once any `*` has been read.
struct Layout {
    bool leftAlign = false;
    unsigned width = 0;
    // Empty means no precision was given, which is not the same as 0: under precision 0 the number
    // 0 prints no digits and a string prints no characters.
    std::optional<unsigned> precision;
};

// Only the upper bound is applied, so callers pass a value that is not negative; a negative one
// would wrap in the cast to unsigned.
unsigned ClampToField(std::int64_t value)
{
    return static_cast<unsigned>(std::min<std::int64_t>(value, kMaxFieldNumber));
}

// Starts from the numbers written in the template, then lets each `*` replace its own with the
// argument in the slot SlotsOf gave it. The padding code must test the Layout's leftAlign, not the
// field's, because a negative width argument turns on an alignment the field does not carry.
Layout ResolveLayout(const Insert& insert, const InsertSlots& slots, ArgumentSource& arguments)
{
    Layout layout;
    layout.leftAlign = insert.field.leftAlign;
    layout.width = insert.field.width;
    if (insert.field.hasPrecision)
        layout.precision = insert.field.precision;
    if (slots.width) {
        // As in printf, a negative width from an argument left-aligns.
        const auto width = static_cast<std::int64_t>(static_cast<std::int32_t>(arguments.Get(*slots.width).number));
        if (width < 0)
            layout.leftAlign = true;
        // The width was widened to 64 bits above, so negating even the lowest 32-bit value does
        // not overflow. An argument of -8 gives width 8, left-aligned.
        layout.width = ClampToField(width < 0 ? -width : width);
    }
    if (slots.precision) {
        // A negative precision from an argument counts as none.
        const auto precision = static_cast<std::int32_t>(arguments.Get(*slots.precision).number);
        layout.precision = precision < 0 ? std::nullopt : std::optional<unsigned>(ClampToField(precision));
    }
    return layout;
}

bool IsWideCharacter(const FieldSpec& field)
{
    // The size is tested before this default is used, so h and l or w override the letter; any
    // other size leaves the letter to decide.
    const bool narrowByDefault = field.conversion == u'C' || field.conversion == u'S';
    if (field.size == SizePrefix::Short)
        return false;
    if (field.size == SizePrefix::Long || field.size == SizePrefix::Wide)
        return true;
    return !narrowByDefault;
}

// Pads `length` units of body to the field's width on the side it asks.
template <typename WriteBody>
bool WritePadded(MessageWriter& out, const FieldSpec& field, const Layout& layout, std::size_t length, WriteBody writeBody)
{
    // Both counts are unsigned, so they are compared before subtracting: a body longer than the
    // width gets no padding, not a huge wrapped count.
    const std::size_t padding = layout.width > length ? layout.width - length : 0;
    if (layout.leftAlign)
        return writeBody() && out.PutRepeated(u' ', padding);
    // Zeros go on the left only, since after the body they would read as part of it. With width 5
    // and flag 0, "ab" becomes "000ab"; left-aligned, it is followed by three spaces.
    return out.PutRepeated(field.zeroPad ? u'0' : u' ', padding) && writeBody();
}

// The body is one unit whatever the value, so a zero value is still written as a NUL unit and
// counted in the padding. Precision plays no part.
bool WriteCharacter(MessageWriter& out, const FieldSpec& field, const Layout& layout, std::uint64_t value)
{
    const char16_t unit = IsWideCharacter(field) ? static_cast<char16_t>(value & 0xFFFF) : static_cast<char16_t>(value & 0xFF);
    return WritePadded(out, field, layout, 1, [&] { return out.Put(unit); });
}

// The limit is tested before the unit is read, so with a precision the text needs no terminator as
// long as it holds that many units. Without one it must end in a zero unit.
template <typename Unit>
std::size_t BoundedLength(const Unit* text, std::optional<unsigned> limit)
{
    std::size_t length = 0;
    while ((!limit || length < *limit) && text[length] != Unit{})
        ++length;
    return length;
}

bool WriteString(MessageWriter& out, const FieldSpec& field, const Layout& layout, const void* pointer)
{
    if (pointer == nullptr) {
        // The precision cuts this text as it would a real string: 3 leaves "(nu", and a precision
        // past its end leaves it whole.
        const std::u16string_view shown = kNull.substr(0, layout.precision.value_or(kNull.size()));
        return WritePadded(out, field, layout, shown.size(), [&] { return out.Put(shown); });
    }
    if (IsWideCharacter(field)) {
        const auto* text = static_cast<const char16_t*>(pointer);
        const std::u16string_view shown(text, BoundedLength(text, layout.precision));
        return WritePadded(out, field, layout, shown.size(), [&] { return out.Put(shown); });
    }
    // Read as unsigned bytes so that 0xE9 becomes the unit 0x00E9; a signed char would be
    // sign-extended to 0xFFE9.
    const auto* text = static_cast<const unsigned char*>(pointer);
    const std::size_t length = BoundedLength(text, layout.precision);
    return WritePadded(out, field, layout, length, [&] {
        for (std::size_t index = 0; index < length; ++index) {
            if (!out.Put(static_cast<char16_t>(text[index])))
                return false;
        }
        return true;
    });
}

// The value as the field's conversion and size read it.
struct Magnitude {
    std::uint64_t value = 0;
    bool negative = false;
};

// Cuts the slot's 64 bits to the field's size before looking at the sign, because the upper bits
// of a narrower value are not part of it. With size h, 0x1FFFF reads as -1 for d and as 65535 for
// u.
Magnitude ReadInteger(const FieldSpec& field, std::uint64_t number)
{
    const bool isSigned = IsSignedConversion(field.conversion);
    std::int64_t signedValue = 0;
    std::uint64_t unsignedValue = 0;
    switch (field.size) {
    case SizePrefix::Short:
        signedValue = static_cast<std::int16_t>(number);
        unsignedValue = static_cast<std::uint16_t>(number);
        break;
    case SizePrefix::LongLong:
    case SizePrefix::Int64:
        signedValue = static_cast<std::int64_t>(number);
        unsignedValue = number;
        break;
    case SizePrefix::PointerSized:
        signedValue = static_cast<std::intptr_t>(number);
        unsignedValue = static_cast<std::uintptr_t>(number);
        break;
    // No size, l, w and I32 all come here: a long is 32 bits on Windows, even in a 64-bit process.
    default:
        signedValue = static_cast<std::int32_t>(number);
        unsignedValue = static_cast<std::uint32_t>(number);
        break;
    }
    if (!isSigned)
        return Magnitude{unsignedValue, false};
    // Negated as an unsigned number, so the lowest 64-bit value gives its magnitude of 2^63
    // without signed overflow.
    if (signedValue < 0)
        return Magnitude{0 - static_cast<std::uint64_t>(signedValue), true};
    return Magnitude{static_cast<std::uint64_t>(signedValue), false};
}

// Builds the number as prefix, zeros and digits, settles how many zeros there are, and only then
// pads with spaces, since the padding depends on the final length of all three.
bool WriteInteger(MessageWriter& out, const FieldSpec& field, const Layout& layout, std::uint64_t number)
{
    const Magnitude magnitude = ReadInteger(field, number);
    const bool isSigned = IsSignedConversion(field.conversion);
    const unsigned base = field.conversion == u'o' ? 8 : (field.conversion == u'x' || field.conversion == u'X') ? 16 : 10;
    const std::u16string_view digitSet = field.conversion == u'X' ? u"0123456789ABCDEF" : u"0123456789abcdef";

    // 22 octal digits hold any 64-bit value.
    std::array<char16_t, 22> digitUnits{};
    std::size_t digitCount = 0;
    if (base == 10) {
        // A constant divisor: the usual case, and a multiplication rather than a division a digit.
        for (std::uint64_t rest = magnitude.value; rest != 0; rest /= 10)
            digitUnits[digitUnits.size() - ++digitCount] = static_cast<char16_t>(u'0' + rest % 10);
    } else {
        for (std::uint64_t rest = magnitude.value; rest != 0; rest /= base)
            digitUnits[digitUnits.size() - ++digitCount] = digitSet[static_cast<std::size_t>(rest % base)];
    }
    // The digits were stored from the array's end backwards, lowest first, so the view over its
    // last digitCount units reads in the right order.
    std::u16string_view digits(digitUnits.data() + digitUnits.size() - digitCount, digitCount);
    if (digits.empty() && layout.precision.value_or(1) != 0)
        digits = u"0";  // only an explicit precision of 0 prints no digits for 0

    std::u16string_view prefix;
    // The order settles which flag wins: a minus over any flag, and + over space. Unsigned
    // conversions pass all three sign branches, so + has no effect on u, and x can reach its 0x,
    // which a value of 0 does not get.
    if (isSigned && magnitude.negative)
        prefix = u"-";
    else if (isSigned && field.plusSign)
        prefix = u"+";
    else if (isSigned && field.spaceSign)
        prefix = u" ";
    else if (field.alternate && magnitude.value != 0 && base == 16)
        prefix = field.conversion == u'X' ? u"0X" : u"0x";

    // Precision is a minimum digit count: 7 with precision 3 needs two zeros and prints as 007,
    // while 1234 keeps all its digits.
    std::size_t zeros = layout.precision && *layout.precision > digits.size() ? *layout.precision - digits.size() : 0;
    // Done after the precision's zeros, because one of those already serves as the leading 0. The
    // value 8 becomes 010; 0 stays a single 0, even under precision 0, where there are no digits.
    if (field.alternate && base == 8 && zeros == 0 && (digits.empty() || digits.front() != u'0'))
        zeros = 1;  // # makes octal start with 0
    std::size_t length = prefix.size() + zeros + digits.size();
    // Flag 0 fills the width with zeros after the sign, unless a precision
    // or left alignment says otherwise.
    if (field.zeroPad && !layout.leftAlign && !layout.precision && layout.width > length) {
        // The width goes into the zeros, so no space padding is left below. For -42 in width 6 the
        // length is 3, three zeros are added and the result is -00042.
        zeros += layout.width - length;
        length = layout.width;
    }

    const std::size_t padding = layout.width > length ? layout.width - length : 0;
    if (!layout.leftAlign && !out.PutRepeated(u' ', padding))
        return false;
    if (!out.Put(prefix) || !out.PutRepeated(u'0', zeros) || !out.Put(digits))
        return false;
    return !layout.leftAlign || out.PutRepeated(u' ', padding);
}

// A plain %n!d!, %n!i! or %n!u! (no flags, width, precision or size): the
// usual insert, written without working out a layout it does not have.
bool IsPlainDecimal(const FieldSpec& field)
{
    // The `*` tests matter beyond layout: with a `*` the value sits in a later slot than
    // insert.number, which the short path reads directly. The size test keeps values to 32 bits,
    // which the short path's array relies on.
    return (field.conversion == u'd' || field.conversion == u'i' || field.conversion == u'u') && !field.leftAlign &&
           !field.plusSign && !field.spaceSign && !field.zeroPad && !field.alternate && !field.widthFromArgument &&
           field.width == 0 && !field.hasPrecision && !field.precisionFromArgument && field.size == SizePrefix::None;
}

bool WritePlainDecimal(MessageWriter& out, const FieldSpec& field, std::uint64_t number)
{
    const Magnitude magnitude = ReadInteger(field, number);
    // A sign and the ten digits of a 32-bit value.
    std::array<char16_t, 11> units{};
    std::size_t count = 0;
    std::uint64_t rest = magnitude.value;
    // The body runs once before the test, so 0 prints its one digit.
    do {
        units[units.size() - ++count] = static_cast<char16_t>(u'0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (magnitude.negative)
        units[units.size() - ++count] = u'-';
    return out.Put(std::u16string_view(units.data() + units.size() - count, count));
}

}  // namespace

bool WriteInsert(MessageWriter& out, const Insert& insert, ArgumentSource& arguments)
{
    if (IsPlainDecimal(insert.field))
        return WritePlainDecimal(out, insert.field, arguments.Get(insert.number).number);
    // SlotsOf fixes which slots the insert uses before any is read, and its value slot comes after
    // those of a `*` width and precision.
    const InsertSlots slots = SlotsOf(insert);
    const Layout layout = ResolveLayout(insert, slots, arguments);
    const ArgumentValue value = arguments.Get(slots.value);
    const FieldSpec& field = insert.field;
    switch (field.conversion) {
    case u'c':
    case u'C':
        return WriteCharacter(out, field, layout, value.number);
    case u's':
    case u'S':
        return WriteString(out, field, layout, value.pointer);
    // The integer conversions d, i, u, x, X and o: FieldReader accepts no others beyond the four
    // handled above.
    default:
        return WriteInteger(out, field, layout, value.number);
    }
}

}  // namespace host::message

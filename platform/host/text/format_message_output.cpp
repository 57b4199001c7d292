// FormatMessageW's output: the caller's buffer, the template's line breaks as
// dwFlags asks for them, and each insert's field, read from its `!field!`
// and written from its value.
#include "host/text/format_message.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

namespace host::message {

// ---- The buffer and its line-break modes -------------------------------------

Output::Output(LPWSTR buffer, DWORD size, DWORD widthByte)
    : units_(buffer),
      size_(size),
      breaks_(widthByte == 0 ? Breaks::Kept : widthByte == FORMAT_MESSAGE_MAX_WIDTH_MASK ? Breaks::AsSpaces : Breaks::Filled)
{
    // Only the filling functions read width_, so it is set for that mode alone. Here widthByte is
    // neither 0 nor the 0xFF mask, so the width is at least 1.
    if (breaks_ == Breaks::Filled)
        width_ = widthByte;
}

bool Output::Put(char16_t unit) { return breaks_ == Breaks::Filled ? Fill(unit) : Store(unit); }

bool Output::Put(std::u16string_view units)
{
    // Without filling, units need no inspection and are copied as a block. Filling has to see each
    // unit, because white space and word units take different paths.
    if (breaks_ != Breaks::Filled)
        return Store(units.data(), units.size());
    for (char16_t unit : units) {
        if (!Fill(unit))
            return false;
    }
    return true;
}

bool Output::PutRepeated(char16_t unit, std::size_t count)
{
    // Stops at the first unit that does not fit, so a huge field costs no
    // more than the buffer.
    if (breaks_ != Breaks::Filled)
        return StoreRepeated(unit, count);
    for (std::size_t written = 0; written < count; ++written) {
        if (!Fill(unit))
            return false;
    }
    return true;
}

bool Output::TemplateBreak()
{
    switch (breaks_) {
    case Breaks::Kept:
        return StoreBreak();
    case Breaks::AsSpaces:
        return Store(u' ');
    case Breaks::Filled:
        break;
    }
    // When filling, a template break is just white space between words: it may be written, or give
    // way to a line break chosen by width.
    return Fill(u' ');
}

bool Output::HardBreak()
{
    // EndLine must run first: a word or white space may still be held in word_ and space_, and it
    // belongs before the break. FillBreak then resets the column for the next line.
    if (breaks_ == Breaks::Filled)
        return EndLine() && FillBreak();
    return StoreBreak();
}

bool Output::Finish()
{
    // Filling can still hold a last word here, so it is flushed before the NUL. If that fails, the
    // text written so far is terminated all the same and the failure reported.
    if (breaks_ == Breaks::Filled && !EndLine()) {
        Terminate();
        return false;
    }
    return Terminate();
}

bool Output::Store(char16_t unit)
{
    // One unit is held back for the NUL: a buffer of 4 takes 3 units. full_ stays set once
    // anything was refused, so a shorter piece arriving later cannot land after the cut. A size of
    // 0 is full from the start.
    if (full_ || length_ + 1 >= size_) {
        full_ = true;
        return false;
    }
    units_[length_++] = unit;
    return true;
}

bool Output::Store(const char16_t* units, std::size_t count)
{
    // The test comes before the subtraction because size_ - 1 - length_ would wrap for a size of
    // 0. With size_ 6 and length_ 3 the room is 2; a longer text has its first 2 units written,
    // then full_ is set and the result is false.
    const std::size_t room = full_ || length_ + 1 >= size_ ? 0 : size_ - 1 - length_;
    const std::size_t written = std::min(count, room);
    std::copy_n(units, written, units_ + length_);
    length_ += static_cast<DWORD>(written);
    if (written < count)
        full_ = true;
    return written == count;
}

bool Output::StoreRepeated(char16_t unit, std::size_t count)
{
    // Same room rule as the block Store: what fits is written, and a shortfall marks the buffer
    // full.
    const std::size_t room = full_ || length_ + 1 >= size_ ? 0 : size_ - 1 - length_;
    const std::size_t written = std::min(count, room);
    std::fill_n(units_ + length_, written, unit);
    length_ += static_cast<DWORD>(written);
    if (written < count)
        full_ = true;
    return written == count;
}

// False if even the NUL does not fit (size 0).
bool Output::Terminate()
{
    if (size_ == 0) {
        full_ = true;
        return false;
    }
    // Store leaves the last unit free, so length_ is still inside the buffer here. The result is
    // false when earlier text was cut, even though the NUL itself was written.
    units_[length_] = u'\0';
    return !full_;
}

// ---- Filling lines to a width --------------------------------------------------

bool Output::Fill(char16_t unit)
{
    // White space ends the current word, so a held word is written out before the new space is
    // considered. Leading white space goes straight out, as no break can replace it.
    if (!IsSpace(unit))
        return FillWordUnit(unit);
    if (!EndWord())
        return false;
    if (!lineHasWord_)
        return FillWrite(unit);
    // The run is capped at width_ + 1 units. A space run that long already overruns the line, so
    // further units could not change any decision: the next word breaks the line, or EndLine drops
    // the run.
    if (space_.size() <= width_)
        space_ += unit;
    return true;
}

bool Output::FillWordUnit(char16_t unit)
{
    // The first word of a line, and a word whose place is settled, are written unit by unit
    // without a width check. This is why a word longer than the width runs on unsplit.
    if (!lineHasWord_ || wordPlaced_) {
        lineHasWord_ = true;
        wordPlaced_ = true;
        return FillWrite(unit);
    }
    // The unit joins a word that is still undecided. With width 10 and "hello brave", column_ is 5
    // and one space is held: "brav" gives 5 + 1 + 4 = 10 and still fits, but the final "e" gives
    // 11, so the space is dropped and "brave" starts the next line.
    word_ += unit;
    if (column_ + space_.size() + word_.size() <= width_)
        return true;
    // The word overruns the line: it starts the next one, in place of the
    // white space before it.
    std::u16string word;
    // Swapping empties word_, so that EndWord does not write the same word a second time.
    word.swap(word_);
    space_.clear();
    if (!FillBreak())
        return false;
    // FillBreak cleared lineHasWord_, so it is set again for the moved word. With wordPlaced_ set,
    // the rest of that word is written directly.
    lineHasWord_ = true;
    wordPlaced_ = true;
    for (char16_t wordUnit : word) {
        if (!FillWrite(wordUnit))
            return false;
    }
    return true;
}

bool Output::EndWord()
{
    // word_ is empty if the word was already placed, or if white space follows white space. In the
    // second case space_ must survive, so that a run of several spaces keeps growing; it is
    // cleared only along with a word.
    if (!word_.empty()) {
        // Still fits: the space before it stays as written.
        for (char16_t spaceUnit : space_) {
            if (!FillWrite(spaceUnit))
                return false;
        }
        for (char16_t wordUnit : word_) {
            if (!FillWrite(wordUnit))
                return false;
        }
        space_.clear();
        word_.clear();
    }
    // The next word has to make its own break decision, so its units are held in word_ unless it
    // is the first on its line.
    wordPlaced_ = false;
    return true;
}

bool Output::EndLine()
{
    if (!EndWord())
        return false;
    // Trailing white space is kept if the line has room for it.
    if (column_ + space_.size() <= width_) {
        for (char16_t spaceUnit : space_) {
            if (!FillWrite(spaceUnit))
                return false;
        }
    }
    // White space that did not fit is discarded here, so it cannot reappear at the start of the
    // next line.
    space_.clear();
    return true;
}

bool Output::FillWrite(char16_t unit)
{
    ++column_;
    return Store(unit);
}

bool Output::FillBreak()
{
    column_ = 0;
    lineHasWord_ = false;
    return StoreBreak();
}

// ---- Fields ----------------------------------------------------------------------

namespace {

bool IsDigit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }

unsigned DigitValue(char16_t unit) { return static_cast<unsigned>(unit - u'0'); }

// Walks one `!field!` body; every unit must belong to the field: flags,
// width, precision, size and one of d i u x X o c C s S.
class FieldReader {
public:
    explicit FieldReader(std::u16string_view body) : body_(body) {}

    std::optional<FieldSpec> Read()
    {
        // The parts are read in a fixed order and each may be absent. `-08.3d` gives leftAlign,
        // zeroPad, width 8, precision 3 and conversion d.
        FieldSpec field;
        ReadFlags(field);
        if (Accept(u'*'))
            field.widthFromArgument = true;
        else
            field.width = ReadNumber();
        if (Accept(u'.')) {
            field.hasPrecision = true;
            if (Accept(u'*'))
                field.precisionFromArgument = true;
            else
                field.precision = ReadNumber();  // a bare `.` is precision 0, as in printf
        }
        field.size = ReadSize();
        // An empty body ends up here too: the conversion letter is the one part that is required.
        if (AtEnd() || !IsConversion(Peek()))
            return std::nullopt;
        field.conversion = Take();
        // Anything after the conversion makes the whole field malformed, so `dd` is refused and
        // not read as `d`.
        if (!AtEnd())
            return std::nullopt;
        return field;
    }

private:
    static bool IsConversion(char16_t unit) { return std::u16string_view(u"diuxXocCsS").find(unit) != std::u16string_view::npos; }

    void ReadFlags(FieldSpec& field)
    {
        // Flags may come in any order and may repeat. A leading 0 is taken here, before the width
        // is read: `05d` is zeroPad with width 5. The loop stops on the first unit that is no flag
        // and leaves it unread.
        for (; !AtEnd(); ++position_) {
            switch (Peek()) {
            case u'-': field.leftAlign = true; break;
            case u'+': field.plusSign = true; break;
            case u' ': field.spaceSign = true; break;
            case u'0': field.zeroPad = true; break;
            case u'#': field.alternate = true; break;
            default: return;
            }
        }
    }

    unsigned ReadNumber()
    {
        unsigned value = 0;
        while (!AtEnd() && IsDigit(Peek())) {
            // Clamping after each digit keeps the product small (at most 65535 * 10 + 9) while the
            // remaining digits are still consumed: 99999 gives 65535. With no digit at all,
            // nothing is consumed and the value is 0.
            value = value * 10 + DigitValue(Take());
            if (value > kMaxFieldNumber)
                value = kMaxFieldNumber;
        }
        return value;
    }

    SizePrefix ReadSize()
    {
        // By the first unit, then longest first: I64 before I, ll before l.
        if (AtEnd())
            return SizePrefix::None;
        switch (Peek()) {
        case u'I':
            if (Accept(u"I64"))
                return SizePrefix::Int64;
            if (Accept(u"I32"))
                return SizePrefix::Int32;
            ++position_;
            return SizePrefix::PointerSized;
        case u'l':
            ++position_;
            return Accept(u'l') ? SizePrefix::LongLong : SizePrefix::Long;
        case u'h':
            ++position_;
            return SizePrefix::Short;
        case u'w':
            ++position_;
            return SizePrefix::Wide;
        default:
            return SizePrefix::None;
        }
    }

    bool AtEnd() const { return position_ == body_.size(); }
    // Peek and Take do not check the end; callers test AtEnd first.
    char16_t Peek() const { return body_[position_]; }
    char16_t Take() { return body_[position_++]; }

    bool Accept(char16_t unit)
    {
        if (AtEnd() || Peek() != unit)
            return false;
        ++position_;
        return true;
    }

    bool Accept(std::u16string_view units)
    {
        // position_ never passes the end, so the first substr is valid, and the second is clamped
        // to what is left. A text too short to match therefore compares unequal, and nothing is
        // consumed.
        if (body_.substr(position_).substr(0, units.size()) != units)
            return false;
        position_ += units.size();
        return true;
    }

    std::u16string_view body_;
    std::size_t position_ = 0;
};

constexpr std::u16string_view kNull = u"(null)";

bool IsWideCharacter(const FieldSpec& field)
{
    // The size prefix wins over the letter: `hs` is narrow and `lS` is wide. Prefixes meant for
    // integers, such as I64, leave the letter's default in place.
    const bool narrowByDefault = field.conversion == u'C' || field.conversion == u'S';
    if (field.size == SizePrefix::Short)
        return false;
    if (field.size == SizePrefix::Long || field.size == SizePrefix::Wide)
        return true;
    return !narrowByDefault;
}

// Pads `length` units of body to the field's width on the side it asks.
template <typename WriteBody>
bool WritePadded(Output& out, const FieldSpec& field, const Layout& layout, std::size_t length, WriteBody writeBody)
{
    // The subtraction is made only when the width is larger, since the unsigned difference would
    // wrap. The side comes from layout, not from the field's own flag, and left alignment pads
    // with spaces even if zeroPad is set.
    const std::size_t padding = layout.width > length ? layout.width - length : 0;
    if (layout.leftAlign)
        return writeBody() && out.PutRepeated(u' ', padding);
    return out.PutRepeated(field.zeroPad ? u'0' : u' ', padding) && writeBody();
}

bool WriteCharacter(Output& out, const FieldSpec& field, const Layout& layout, std::uint64_t value)
{
    // Only the low 16 or 8 bits of the argument count: 0x141 read as narrow is 0x41, "A".
    const char16_t unit = IsWideCharacter(field) ? static_cast<char16_t>(value & 0xFFFF) : static_cast<char16_t>(value & 0xFF);
    return WritePadded(out, field, layout, 1, [&] { return out.Put(unit); });
}

template <typename Unit>
std::size_t BoundedLength(const Unit* text, std::optional<unsigned> limit)
{
    std::size_t length = 0;
    // The limit is tested before the unit is read, so text with a precision needs no terminator
    // within that many units. A precision of 0 reads nothing; without a precision the text must
    // end in a zero unit.
    while ((!limit || length < *limit) && text[length] != Unit{})
        ++length;
    return length;
}

bool WriteString(Output& out, const FieldSpec& field, const Layout& layout, const void* pointer)
{
    if (pointer == nullptr) {
        // Precision cuts the placeholder like any other string: 3 leaves "(nu".
        const std::u16string_view shown = kNull.substr(0, layout.precision.value_or(kNull.size()));
        return WritePadded(out, field, layout, shown.size(), [&] { return out.Put(shown); });
    }
    if (IsWideCharacter(field)) {
        const auto* text = static_cast<const char16_t*>(pointer);
        const std::u16string_view shown(text, BoundedLength(text, layout.precision));
        return WritePadded(out, field, layout, shown.size(), [&] { return out.Put(shown); });
    }
    const auto* text = static_cast<const unsigned char*>(pointer);
    const std::size_t length = BoundedLength(text, layout.precision);
    // Narrow text is widened byte by byte as it is put, so it needs no temporary copy. Reading
    // through unsigned char keeps bytes from 0x80 up from being sign-extended.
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
    // The absolute value; the sign is kept apart so that zeros can be written between it and the
    // digits.
    std::uint64_t value = 0;
    bool negative = false;
};

Magnitude ReadInteger(const FieldSpec& field, std::uint64_t number)
{
    std::int64_t signedValue = 0;
    std::uint64_t unsignedValue = 0;
    switch (field.size) {
    case SizePrefix::Short:
        // The casts drop the upper bits before the sign is judged: 0x1FFFF with h is -1 for d and
        // 65535 for u.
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
    // No prefix, l, w and I32 all read 32 bits, so 0xFFFFFFFF is -1 for d.
    default:
        signedValue = static_cast<std::int32_t>(number);
        unsignedValue = static_cast<std::uint32_t>(number);
        break;
    }
    if (!IsSignedConversion(field.conversion))
        return Magnitude{unsignedValue, false};
    // Negating in unsigned arithmetic also covers the smallest 64-bit value, whose positive
    // counterpart does not fit in a signed one: it gives 2^63.
    if (signedValue < 0)
        return Magnitude{0 - static_cast<std::uint64_t>(signedValue), true};
    return Magnitude{static_cast<std::uint64_t>(signedValue), false};
}

bool WriteInteger(Output& out, const FieldSpec& field, const Layout& layout, std::uint64_t number)
{
    const Magnitude magnitude = ReadInteger(field, number);
    const bool isSigned = IsSignedConversion(field.conversion);
    const unsigned base = field.conversion == u'o' ? 8 : (field.conversion == u'x' || field.conversion == u'X') ? 16 : 10;
    const std::u16string_view digitSet = field.conversion == u'X' ? u"0123456789ABCDEF" : u"0123456789abcdef";

    // 22 octal digits hold any 64-bit value.
    std::array<char16_t, 22> digitUnits{};
    // Digits come out lowest first, so they are stored from the end of the array backwards and the
    // view starts at the last one stored. 255 in base 16 fills the last two places with "ff". The
    // value 0 leaves the view empty.
    std::size_t digitCount = 0;
    for (std::uint64_t rest = magnitude.value; rest != 0; rest /= base)
        digitUnits[digitUnits.size() - ++digitCount] = digitSet[static_cast<std::size_t>(rest % base)];
    std::u16string_view digits(digitUnits.data() + digitUnits.size() - digitCount, digitCount);
    if (digits.empty() && layout.precision.value_or(1) != 0)
        digits = u"0";  // only an explicit precision of 0 prints no digits for 0

    // The sign flags apply to d and i only, and + wins over space. The 0x prefix is left off for
    // the value 0.
    std::u16string_view prefix;
    if (isSigned && magnitude.negative)
        prefix = u"-";
    else if (isSigned && field.plusSign)
        prefix = u"+";
    else if (isSigned && field.spaceSign)
        prefix = u" ";
    else if (field.alternate && magnitude.value != 0 && base == 16)
        prefix = field.conversion == u'X' ? u"0X" : u"0x";

    // Precision is a minimum digit count: 42 with precision 5 gets 3 zeros. It never shortens the
    // digits.
    std::size_t zeros = layout.precision && *layout.precision > digits.size() ? *layout.precision - digits.size() : 0;
    if (field.alternate && base == 8 && zeros == 0 && (digits.empty() || digits.front() != u'0'))
        zeros = 1;  // # makes octal start with 0
    std::size_t length = prefix.size() + zeros + digits.size();
    // Flag 0 fills the width with zeros after the sign, unless a precision
    // or left alignment says otherwise.
    if (field.zeroPad && !layout.leftAlign && !layout.precision && layout.width > length) {
        // For -42 in width 6 the length is 3, so 3 zeros are added and the result is "-00042".
        // Setting length to the width leaves no space padding below.
        zeros += layout.width - length;
        length = layout.width;
    }

    const std::size_t padding = layout.width > length ? layout.width - length : 0;
    if (!layout.leftAlign && !out.PutRepeated(u' ', padding))
        return false;
    // The order matters: padding, then sign or 0x, then zeros, then digits. The && and || chains
    // stop at the first write that does not fit.
    if (!out.Put(prefix) || !out.PutRepeated(u'0', zeros) || !out.Put(digits))
        return false;
    return !layout.leftAlign || out.PutRepeated(u' ', padding);
}

}  // namespace

std::optional<FieldSpec> ReadField(std::u16string_view body) { return FieldReader(body).Read(); }

bool WriteField(Output& out, const FieldSpec& field, const Layout& layout, ArgumentValue value)
{
    switch (field.conversion) {
    case u'c':
    case u'C':
        return WriteCharacter(out, field, layout, value.number);
    case u's':
    case u'S':
        return WriteString(out, field, layout, value.pointer);
    // ReadField accepts ten letters only; after the four text ones, d i u x X o remain for this
    // branch.
    default:
        return WriteInteger(out, field, layout, value.number);
    }
}

}  // namespace host::message

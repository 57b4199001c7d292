// Reading a FormatMessageW template: escapes, line breaks and inserts.
#include "host/text/format_message_template.h"

#include <string_view>

namespace host::message {

namespace {

// %t and %r stand for units the template does not hold.
constexpr std::u16string_view kTab = u"\t";
// A constant, not a local, because the piece is only a view of it: the template cache keeps such a
// view as it is when it lies outside the template's text.
constexpr std::u16string_view kCarriageReturn = u"\r";

bool IsDigit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }

unsigned DigitValue(char16_t unit) { return static_cast<unsigned>(unit - u'0'); }

// Walks one `!field!` body; every unit must belong to the field.
class FieldReader {
public:
    explicit FieldReader(std::u16string_view body) : body_(body) {}

    // Takes the parts in printf's fixed order, so a part out of place is left over and fails the
    // checks at the end. "-8.3ld" gives left alignment, width 8, precision 3, size l and
    // conversion d; an empty body has no conversion and is refused.
    std::optional<FieldSpec> Read()
    {
        FieldSpec field;
        ReadFlags(field);
        // The flags are read first, so a leading 0 is already taken as a flag: "08d" is zero
        // padding with width 8. With no digits here the width is 0.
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
        if (AtEnd() || !IsConversion(Peek()))
            return std::nullopt;
        field.conversion = Take();
        if (!AtEnd())
            return std::nullopt;
        return field;
    }

private:
    static bool IsConversion(char16_t unit) { return std::u16string_view(u"diuxXocCsS").find(unit) != std::u16string_view::npos; }

    // Flags may come in any order and may repeat; the first unit that is not one ends them and is
    // left for the width.
    void ReadFlags(FieldSpec& field)
    {
        for (;;) {
            if (Accept(u'-'))
                field.leftAlign = true;
            else if (Accept(u'+'))
                field.plusSign = true;
            else if (Accept(u' '))
                field.spaceSign = true;
            else if (Accept(u'0'))
                field.zeroPad = true;
            else if (Accept(u'#'))
                field.alternate = true;
            else
                return;
        }
    }

    unsigned ReadNumber()
    {
        unsigned value = 0;
        while (!AtEnd() && IsDigit(Peek())) {
            // The cap is applied after each digit, not once at the end, so a long run of digits
            // cannot grow the value without bound, and the digits past the cap are still consumed
            // as part of the number.
            value = value * 10 + DigitValue(Take());
            if (value > kMaxFieldNumber)
                value = kMaxFieldNumber;
        }
        return value;
    }

    SizePrefix ReadSize()
    {
        if (Accept(u"I64"))
            return SizePrefix::Int64;
        if (Accept(u"I32"))
            return SizePrefix::Int32;
        if (Accept(u"I"))
            return SizePrefix::PointerSized;
        if (Accept(u"ll"))
            return SizePrefix::LongLong;
        if (Accept(u"l"))
            return SizePrefix::Long;
        if (Accept(u"h"))
            return SizePrefix::Short;
        if (Accept(u"w"))
            return SizePrefix::Wide;
        return SizePrefix::None;
    }

    bool AtEnd() const { return position_ == body_.size(); }
    // Peek and Take do not check for the end; callers test AtEnd first.
    char16_t Peek() const { return body_[position_]; }
    char16_t Take() { return body_[position_++]; }

    bool Accept(char16_t unit)
    {
        if (AtEnd() || Peek() != unit)
            return false;
        ++position_;
        return true;
    }

    // Moves on only when the whole prefix matches; near the end the shorter remainder compares
    // unequal, so nothing is consumed.
    bool Accept(std::u16string_view units)
    {
        if (body_.substr(position_).substr(0, units.size()) != units)
            return false;
        position_ += units.size();
        return true;
    }

    std::u16string_view body_;
    std::size_t position_ = 0;
};

}  // namespace

// The insert's number names the first slot it uses, and each `*` takes one before the value.
// `%3!*.*d!` reads its width from slot 3, its precision from 4 and its value from 5; without a `*`
// the value is in slot 3.
InsertSlots SlotsOf(const Insert& insert)
{
    InsertSlots slots;
    unsigned next = insert.number;
    if (insert.field.widthFromArgument)
        slots.width = next++;
    if (insert.field.precisionFromArgument)
        slots.precision = next++;
    slots.value = next;
    return slots;
}

// Gives the pieces to the sink in template order as they are found. On a malformed template it
// returns false after the earlier pieces were already given, so the caller must be ready to drop
// them. Text pieces are views into `text`, except for %t and %r, and are valid only as long as it
// is.
bool ReadTemplate(std::u16string_view text, bool ignoreInserts, PieceSink& sink)
{
    // Once the sink stops, the rest is not read: the reading is not a failure.
    bool stopped = false;
    auto give = [&](const Piece& piece) {
        stopped = stopped || !sink.Take(piece);
    };
    std::size_t position = 0;
    std::size_t runStart = 0;
    // An empty run gives no piece. This does not move runStart, so each caller sets it to where
    // the next text begins.
    auto endRun = [&](std::size_t end) {
        if (end > runStart)
            give(Text{text.substr(runStart, end - runStart)});
    };

    while (position < text.size() && !stopped) {
        const char16_t unit = text[position];
        if (unit == u'\r' || unit == u'\n') {
            endRun(position);
            // Only a carriage return followed by a line feed counts as one break; the two in the
            // other order give two.
            const bool pair = unit == u'\r' && position + 1 < text.size() && text[position + 1] == u'\n';
            position += pair ? 2 : 1;
            give(LineBreak{});
            runStart = position;
            continue;
        }
        if (unit != u'%') {
            ++position;
            continue;
        }

        // The text before the `%` is given first, whatever the escape turns out to be, so that it
        // precedes the escape's own piece.
        endRun(position);
        if (position + 1 == text.size())
            return false;  // a `%` with nothing to escape
        const char16_t escaped = text[position + 1];
        // Tested before the digits, so `%05` also ends the message and is not read as insert 5.
        if (escaped == u'0')
            return true;  // %0 ends the message here, unread beyond

        if (IsDigit(escaped)) {
            std::size_t numberEnd = position + 2;
            if (numberEnd < text.size() && IsDigit(text[numberEnd]))
                ++numberEnd;  // at most two digits: %100 is insert 10, then "0"
            if (ignoreInserts) {
                // The new run begins at the `%` itself, so "a%1b" gives "a" and then "%1b". A
                // `!field!` after the number is not checked here and is read on as ordinary text.
                runStart = position;  // the insert stays in the text as it stands
                position = numberEnd;
                continue;
            }
            Insert insert;
            for (std::size_t digit = position + 1; digit < numberEnd; ++digit)
                insert.number = insert.number * 10 + DigitValue(text[digit]);
            position = numberEnd;
            // An exclamation mark right after the number opens a field, so one without a partner
            // is malformed. To print it after an insert a template writes `%1%!`.
            if (position < text.size() && text[position] == u'!') {
                const std::size_t close = text.find(u'!', position + 1);
                if (close == std::u16string_view::npos)
                    return false;
                std::optional<FieldSpec> field = FieldReader(text.substr(position + 1, close - position - 1)).Read();
                if (!field)
                    return false;
                insert.field = *field;
                position = close + 1;
            }
            give(insert);
            runStart = position;
            continue;
        }

        switch (escaped) {
        case u'%':
            // Moving past both keeps the second `%` from being read as an escape of its own: "50%%
            // off" gives "50" and "% off".
            runStart = position + 1;  // the second `%` starts the next run
            position += 2;
            break;
        case u'n':
            give(HardBreak{});
            position += 2;
            runStart = position;
            break;
        case u't':
            give(Text{kTab});
            position += 2;
            runStart = position;
            break;
        case u'r':
            give(Text{kCarriageReturn});
            position += 2;
            runStart = position;
            break;
        default:
            // Any other unit loses its `%` and is read as if it stood alone
            // (`%.` is a period, `%!` an exclamation mark, `% ` a space), so
            // a `%` before a line break leaves the break a break.
            ++position;
            runStart = position;
            break;
        }
    }
    // Gives the text after the last escape or break; if the template ended with one, runStart
    // equals position and there is nothing to give.
    if (!stopped)
        endRun(position);
    return true;
}

}  // namespace host::message

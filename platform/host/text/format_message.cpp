// FormatMessageW as the device does it for a template passed in
// (FORMAT_MESSAGE_FROM_STRING), with its arguments in a va_list or, with
// FORMAT_MESSAGE_ARGUMENT_ARRAY, in an array of DWORD_PTR. Read top to
// bottom: the template, the arguments, the call. The text, and each insert's
// field, are format_message_output.cpp's.
//
// The host holds no message tables and no local heap for the caller, so
// FORMAT_MESSAGE_FROM_SYSTEM, FORMAT_MESSAGE_FROM_HMODULE and
// FORMAT_MESSAGE_ALLOCATE_BUFFER fail with ERROR_INVALID_PARAMETER.
//
// The whole template is read before anything is written, and read again as it
// is written, so that nothing of it need be kept: a malformed one, or one
// whose arguments cannot be read as it asks, fails with
// ERROR_INVALID_PARAMETER and leaves the buffer as it was. Text that does not
// fit fails with ERROR_INSUFFICIENT_BUFFER and leaves the first nSize-1 units
// and a NUL. An empty message returns 0 with ERROR_NO_WORK_DONE, as the
// device does for an empty template: the call did nothing wrong, but 0 is
// also its failure value, so the caller needs a last error to tell.
#include "host/text/format_message.h"

#include "device.h"
#include "host/base/call_record.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdint>
#include <optional>
#include <string_view>

namespace {

using namespace host::message;

bool IsDigit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }

unsigned DigitValue(char16_t unit) { return static_cast<unsigned>(unit - u'0'); }

struct Insert {
    unsigned number = 0;
    FieldSpec field;
};

// Where an insert finds its values. A `*` takes the insert's own number and
// the value moves up one: `%1!*.*s!` reads its width from argument 1, its
// precision from 2 and the string from 3, so the next insert is %4. This is
// the numbering of the documented example (%1!*.*s! %4 %5!*s!) and of the
// device notes' `[%1!*d!]` with (6, -7).
struct InsertSlots {
    std::optional<unsigned> width;
    std::optional<unsigned> precision;
    unsigned value = 0;
};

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

// ---- The template ------------------------------------------------------------------

// %t and %r stand for units the template does not hold.
constexpr std::u16string_view kTab = u"\t";
constexpr std::u16string_view kCarriageReturn = u"\r";

// Reads the template up to its end or %0, handing each piece to `sink` as it
// is read: PutText (units written as they stand, never a template line
// break), PutLineBreak (LF, CR or CR LF in the template), PutHardBreak (%n)
// and PutInsert.
// Each returns false to stop the reading there (the output is full, say).
// False when the template is malformed: a lone `%` at the end, an
// unterminated `!field`, or a field ReadField refuses. Nothing is kept, so
// the reading costs no memory however long the template.
// With ignoreInserts, `%` and the insert's digits are copied as text and
// never read a field; the other escapes keep their meaning.
template <typename Sink>
bool ReadTemplate(std::u16string_view text, bool ignoreInserts, Sink& sink)
{
    // Once the sink stops, the rest is not read: the reading is not a failure.
    bool stopped = false;
    std::size_t position = 0;
    std::size_t runStart = 0;
    auto endRun = [&](std::size_t end) {
        if (end > runStart && !stopped)
            stopped = !sink.PutText(text.substr(runStart, end - runStart));
    };

    const char16_t* const units = text.data();
    const std::size_t size = text.size();
    while (position < size && !stopped) {
        // Units that mean nothing to the template run on to the next that does.
        while (position < size && units[position] != u'%' && units[position] != u'\r' && units[position] != u'\n')
            ++position;
        if (position == size)
            break;
        const char16_t unit = units[position];
        if (unit == u'\r' || unit == u'\n') {
            endRun(position);
            const bool pair = unit == u'\r' && position + 1 < text.size() && text[position + 1] == u'\n';
            position += pair ? 2 : 1;
            stopped = stopped || !sink.PutLineBreak();
            runStart = position;
            continue;
        }
        endRun(position);
        if (position + 1 == text.size())
            return false;  // a `%` with nothing to escape
        const char16_t escaped = text[position + 1];
        if (escaped == u'0')
            return true;  // %0 ends the message here, unread beyond

        if (IsDigit(escaped)) {
            std::size_t numberEnd = position + 2;
            if (numberEnd < text.size() && IsDigit(text[numberEnd]))
                ++numberEnd;  // at most two digits: %100 is insert 10, then "0"
            if (ignoreInserts) {
                runStart = position;  // the insert stays in the text as it stands
                position = numberEnd;
                continue;
            }
            Insert insert;
            for (std::size_t digit = position + 1; digit < numberEnd; ++digit)
                insert.number = insert.number * 10 + DigitValue(text[digit]);
            position = numberEnd;
            if (position < text.size() && text[position] == u'!') {
                const std::size_t close = text.find(u'!', position + 1);
                if (close == std::u16string_view::npos)
                    return false;
                std::optional<FieldSpec> field = ReadField(text.substr(position + 1, close - position - 1));
                if (!field)
                    return false;
                insert.field = *field;
                position = close + 1;
            }
            stopped = stopped || !sink.PutInsert(insert);
            runStart = position;
            continue;
        }

        switch (escaped) {
        case u'%':
            runStart = position + 1;  // the second `%` starts the next run
            position += 2;
            break;
        case u'n':
            stopped = stopped || !sink.PutHardBreak();
            position += 2;
            runStart = position;
            break;
        case u't':
        case u'r':
            stopped = stopped || !sink.PutText(escaped == u't' ? kTab : kCarriageReturn);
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
    endRun(position);
    return true;
}

// ---- The arguments ---------------------------------------------------------------

// The C type a va_list slot is read as.
enum class SlotKind : unsigned char { Unknown, Int32, UInt32, Int64, UInt64, IntPtr, UIntPtr, Pointer };

// What an insert's field reads its value as.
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

// The first reading of the template: whether it has inserts, and how each
// slot of a va_list is to be read for them: as the first insert that names
// it asks. A slot no insert names is read as a 32-bit number, the width of a
// slot on the device.
class TemplateSurvey {
public:
    bool PutText(std::u16string_view) { return true; }
    bool PutLineBreak() { return true; }
    bool PutHardBreak() { return true; }
    bool PutInsert(const Insert& insert)
    {
        hasInserts_ = true;
        const InsertSlots slots = SlotsOf(insert);
        if (slots.width)
            Require(*slots.width, SlotKind::Int32);
        if (slots.precision)
            Require(*slots.precision, SlotKind::Int32);
        planHolds_ = Require(slots.value, KindFor(insert.field)) && planHolds_;
        return true;
    }

    bool HasInserts() const { return hasInserts_; }
    // False when a slot would be read as a number and followed as a string.
    bool PlanHolds() const { return planHolds_; }
    SlotKind KindOf(unsigned slot) const { return kinds_[slot]; }

private:
    bool Require(unsigned slot, SlotKind kind)
    {
        SlotKind& planned = kinds_[slot];
        if (planned == SlotKind::Unknown) {
            planned = kind;
            return true;
        }
        // A pointer printed as a number prints its address; a number used as
        // a pointer has nothing to point at.
        return kind != SlotKind::Pointer || planned == SlotKind::Pointer;
    }

    bool hasInserts_ = false;
    bool planHolds_ = true;
    std::array<SlotKind, kLastSlot + 1> kinds_{};
};

// The inserts' values, slot 1 upwards. From an array (FORMAT_MESSAGE_ARGUMENT_ARRAY)
// every slot is a DWORD_PTR, an integer or a pointer as the insert reads it.
// A va_list is read lazily and once each, in slot order: slot k is read only
// when an insert needs it, and after slots 1..k-1, so an insert numbered
// before an earlier one and a repeated insert both see the device's values.
// A 64-bit value takes one slot number. The values read are kept in place:
// there are at most kLastSlot of them.
class Arguments {
public:
    // From `array` when there is one, else from `list` as `plan` reads it.
    Arguments(const DWORD_PTR* array, va_list* list, const TemplateSurvey& plan)
        : array_(array), list_(list), plan_(&plan)
    {
    }

    ArgumentValue Get(unsigned slot)
    {
        if (array_ != nullptr) {
            const DWORD_PTR value = array_[slot - 1];
            return ArgumentValue{value, reinterpret_cast<const void*>(value)};
        }
        while (readCount_ < slot) {
            read_[readCount_] = ReadNext(plan_->KindOf(readCount_ + 1));
            ++readCount_;
        }
        return read_[slot - 1];
    }

private:
    ArgumentValue ReadNext(SlotKind kind)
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
        case SlotKind::Unknown:
        case SlotKind::Int32:
            break;
        }
        return ArgumentValue{static_cast<std::uint64_t>(static_cast<std::int64_t>(va_arg(list, int))), nullptr};
    }

    const DWORD_PTR* array_ = nullptr;
    va_list* list_ = nullptr;
    const TemplateSurvey* plan_ = nullptr;
    // Left unset until read: a call reads a slot or two of the hundred.
    std::array<ArgumentValue, kLastSlot> read_;
    unsigned readCount_ = 0;
};

// A field's width and precision, reading any `*` from the arguments first,
// in slot order.
Layout ResolveLayout(const Insert& insert, const InsertSlots& slots, Arguments& arguments)
{
    auto clamp = [](std::int64_t value) { return static_cast<unsigned>(std::min<std::int64_t>(value, kMaxFieldNumber)); };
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
        layout.width = clamp(width < 0 ? -width : width);
    }
    if (slots.precision) {
        // A negative precision from an argument counts as none.
        const auto precision = static_cast<std::int32_t>(arguments.Get(*slots.precision).number);
        layout.precision = precision < 0 ? std::nullopt : std::optional<unsigned>(clamp(precision));
    }
    return layout;
}

// The second reading: each piece into the output, until it no longer fits.
class PieceWriter {
public:
    PieceWriter(Output& out, Arguments* arguments) : out_(out), arguments_(arguments) {}

    bool PutText(std::u16string_view units) { return Keep(out_.Put(units)); }
    bool PutLineBreak() { return Keep(out_.TemplateBreak()); }
    bool PutHardBreak() { return Keep(out_.HardBreak()); }
    bool PutInsert(const Insert& insert)
    {
        const InsertSlots slots = SlotsOf(insert);
        const Layout layout = ResolveLayout(insert, slots, *arguments_);
        return Keep(WriteField(out_, insert.field, layout, arguments_->Get(slots.value)));
    }

    bool Fits() const { return fits_; }

private:
    bool Keep(bool fits)
    {
        fits_ = fits;
        return fits;
    }

    Output& out_;
    Arguments* arguments_;
    bool fits_ = true;
};

// ---- The call ----------------------------------------------------------------------

constexpr DWORD kUnsupportedSources = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ALLOCATE_BUFFER;

DWORD Fail(DWORD error)
{
    SetLastError(error);
    return 0;
}

DWORD Format(DWORD dwFlags, LPCVOID lpSource, LPWSTR lpBuffer, DWORD nSize, va_list* arguments)
{
    if ((dwFlags & kUnsupportedSources) != 0 || (dwFlags & FORMAT_MESSAGE_FROM_STRING) == 0)
        return Fail(ERROR_INVALID_PARAMETER);
    if (lpSource == nullptr || lpBuffer == nullptr)
        return Fail(ERROR_INVALID_PARAMETER);

    const std::u16string_view source(static_cast<LPCWSTR>(lpSource));
    const bool ignoreInserts = (dwFlags & FORMAT_MESSAGE_IGNORE_INSERTS) != 0;
    TemplateSurvey survey;
    if (!ReadTemplate(source, ignoreInserts, survey))
        return Fail(ERROR_INVALID_PARAMETER);

    // Where the inserts' values come from; nothing is read when the template
    // has none. Built in place, never wrapped in an optional: that clears
    // all of its slots first, which costs more than the formatting.
    const bool fromArray = (dwFlags & FORMAT_MESSAGE_ARGUMENT_ARRAY) != 0;
    if (survey.HasInserts() && (arguments == nullptr || (!fromArray && !survey.PlanHolds())))
        return Fail(ERROR_INVALID_PARAMETER);
    Arguments values(fromArray ? reinterpret_cast<const DWORD_PTR*>(arguments) : nullptr,
                     fromArray ? nullptr : arguments, survey);

    Output out(lpBuffer, nSize, dwFlags & FORMAT_MESSAGE_MAX_WIDTH_MASK);
    PieceWriter writer(out, survey.HasInserts() ? &values : nullptr);
    ReadTemplate(source, ignoreInserts, writer);
    if (!out.Finish() || !writer.Fits())
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    if (out.Length() == 0)
        return Fail(ERROR_NO_WORK_DONE);
    return out.Length();
}

}  // namespace

DWORD WINAPI FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD /*dwMessageId*/, DWORD /*dwLanguageId*/,
                            LPWSTR lpBuffer, DWORD nSize, va_list* Arguments)
{
    // The template is kept as text when the call says it is one.
    LPCWSTR text = (dwFlags & FORMAT_MESSAGE_FROM_STRING) ? static_cast<LPCWSTR>(lpSource) : nullptr;
    host::ApiCall call("FormatMessageW", dwFlags, text, lpBuffer, nSize, Arguments);
    return call.Returns(Format(dwFlags, lpSource, lpBuffer, nSize, Arguments));
}

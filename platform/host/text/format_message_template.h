// A FormatMessageW template read into its pieces before anything is written,
// so that a malformed template fails without touching the caller's buffer and
// the arguments' types are known before the first one is read.
#pragma once

#include "device.h"

#include <optional>
#include <string_view>
#include <variant>

namespace host::message {

// Widths and precisions past this are taken as this, so reading the number
// cannot overflow; the output buffer bounds the work a wide field does.
inline constexpr unsigned kMaxFieldNumber = 65535;

// Inserts are %1..%99; a field with two `*` reads two slots before its value.
inline constexpr unsigned kLastInsertNumber = 99;
inline constexpr unsigned kLastSlot = kLastInsertNumber + 2;

enum class SizePrefix { None, Short, Long, LongLong, Int32, Int64, PointerSized, Wide };

// The printf-style field of an insert, `%n!field!`; an insert without one is `!s!`.
struct FieldSpec {
    bool leftAlign = false;
    bool plusSign = false;
    bool spaceSign = false;
    bool zeroPad = false;
    bool alternate = false;
    bool widthFromArgument = false;
    unsigned width = 0;
    bool hasPrecision = false;
    bool precisionFromArgument = false;
    unsigned precision = 0;
    SizePrefix size = SizePrefix::None;
    char16_t conversion = u's';
};

// d and i read a signed value; u x X o an unsigned one.
inline bool IsSignedConversion(char16_t conversion) { return conversion == u'd' || conversion == u'i'; }

// Text written as it stands (never a template line break).
struct Text {
    std::u16string_view units;
};
// A line break written in the template: LF, CR or CR LF.
struct LineBreak {};
// %n, the break the caller asked for.
struct HardBreak {};
struct Insert {
    unsigned number = 0;
    FieldSpec field;
};
using Piece = std::variant<Text, LineBreak, HardBreak, Insert>;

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
InsertSlots SlotsOf(const Insert& insert);

// Receives a template's pieces in the order they stand.
class PieceSink {
public:
    // False stops the reading there (the output is full, say).
    virtual bool Take(const Piece& piece) = 0;

protected:
    ~PieceSink() = default;
};

// Reads the template up to its end or %0, handing each piece to `sink` as it
// is read; false when the template is malformed: a lone `%` at the end, an
// unterminated `!field`, or a field that is not flags, width, precision, size
// and one of d i u x X o c C s S. Nothing is kept, so the reading costs no
// memory however long the template: a caller that must know the whole
// template is sound before it acts reads it twice.
// With ignoreInserts, `%` and the insert's digits are copied as text and
// never read a field; the other escapes keep their meaning.
bool ReadTemplate(std::u16string_view text, bool ignoreInserts, PieceSink& sink);

}  // namespace host::message

// What passes between FormatMessageW's two halves: format_message.cpp reads
// the template and the arguments and makes the call; format_message_output.cpp
// reads each insert's field and writes the text into the caller's buffer.
#pragma once

#include "device.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// A field's width and precision once any `*` has been read.
struct Layout {
    bool leftAlign = false;
    unsigned width = 0;
    std::optional<unsigned> precision;
};

// One argument's value. Integers keep their value in `number` (32-bit reads
// sign- or zero-extended as their type is); a pointer is in `pointer` and,
// by its address, in `number`. Without initializers, so that the slots kept
// for a va_list are not cleared at every call.
struct ArgumentValue {
    std::uint64_t number;
    const void* pointer;
};

// The caller's buffer, nSize units of which the last written is always the
// NUL (nothing is ever written at or past nSize), with the template's line
// breaks written as the low byte of dwFlags asks:
//   0      every template break (LF, CR or CR LF) is written as CR LF;
//   0xFF   template breaks become spaces, only %n is CR LF;
//   1..254 lines are filled to that width: white space between words becomes
//          a line break where the next word would overrun the line; a word
//          longer than the width keeps a line of its own, unsplit; %n still
//          breaks where it stands.
class Output {
public:
    Output(LPWSTR buffer, DWORD size, DWORD widthByte);
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Each returns false once the text no longer fits; stop writing then.
    // The buffer holds the first size-1 units of the text.
    bool Put(char16_t unit);
    bool Put(std::u16string_view units);
    bool PutRepeated(char16_t unit, std::size_t count);
    bool TemplateBreak();
    bool HardBreak();

    // Ends the text with its NUL. False if it did not fit.
    bool Finish();
    DWORD Length() const { return length_; }

private:
    enum class Breaks { Kept, AsSpaces, Filled };

    // Into the buffer itself, as many units as fit.
    bool Store(char16_t unit);
    bool Store(const char16_t* units, std::size_t count);
    bool StoreRepeated(char16_t unit, std::size_t count);
    bool StoreBreak() { return Store(u'\r') && Store(u'\n'); }
    bool Terminate();

    // Line filling (Breaks::Filled).
    static bool IsSpace(char16_t unit) { return unit == u' ' || unit == u'\t'; }
    bool Fill(char16_t unit);
    bool FillWordUnit(char16_t unit);
    bool EndWord();
    bool EndLine();
    bool FillWrite(char16_t unit);
    bool FillBreak();

    LPWSTR units_;
    DWORD size_;
    DWORD length_ = 0;
    bool full_ = false;
    Breaks breaks_;

    unsigned width_ = 0;
    unsigned column_ = 0;
    // A line's leading white space and first word are written as they come:
    // the line cannot break before them.
    bool lineHasWord_ = false;
    // White space since the last word, and the word after it while it still
    // fits on the line. Neither grows past width + 1 units: by then the line
    // breaks (or, for the space, it cannot be written).
    std::u16string space_;
    std::u16string word_;
    // The current word is past its break decision and written as it comes.
    bool wordPlaced_ = false;
};

// Reads a `!field!` body (between the marks): flags, width, precision, size
// and one of d i u x X o c C s S, every unit belonging to the field; nothing
// when it is not one.
std::optional<FieldSpec> ReadField(std::u16string_view body);

// Writes one insert's value as its field asks. False once the output no
// longer fits.
//
// Integers: d i (signed), u x X o (unsigned), 32-bit unless the size is
// ll/I64 (64-bit) or I (pointer-sized); h narrows to 16 bits. Flags - + space
// 0 # and precision (minimum digits) behave as in printf.
// Characters and strings: c and s are wide, C and S narrow (h makes c/s
// narrow, l or w makes C/S wide); narrow text is taken one byte a unit
// (ISO 8859-1), so no byte is lost. Precision limits a string's length; a
// null string prints "(null)". Flag 0 pads these with zeros too, as the
// device's printf does.
bool WriteField(Output& out, const FieldSpec& field, const Layout& layout, ArgumentValue value);

}  // namespace host::message

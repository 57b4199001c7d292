#include "host/text/text_codec.h"

#include <algorithm>
#include <cstddef>

namespace host {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
bool IsSurrogate(char32_t code) { return code >= 0xD800 && code <= 0xDFFF; }
// Printable ASCII that JSON writes as it is: most of any text.
bool IsPlainJson(char16_t unit) { return unit >= 0x20 && unit < 0x7F && unit != u'"' && unit != u'\\'; }

// Walks UTF-16 text one code point at a time; an unpaired surrogate comes
// out on its own so that each caller decides how to write it.
class CodePointReader {
public:
    explicit CodePointReader(std::u16string_view text) : text_(text) {}

    bool AtEnd() const { return position_ == text_.size(); }

    // The units from here on that `keep` takes, stepped over (never half a
    // pair, as long as `keep` takes no surrogate).
    std::u16string_view TakeWhile(bool (*keep)(char16_t))
    {
        const std::size_t start = position_;
        while (position_ < text_.size() && keep(text_[position_]))
            ++position_;
        return text_.substr(start, position_ - start);
    }

    // Must not be called at the end: the first unit is read without a bounds check.
    char32_t Next()
    {
        const char16_t first = text_[position_++];
        // The position test comes before the second read, so a high surrogate that ends the text
        // is returned alone.
        if (IsHighSurrogate(first) && position_ < text_.size() && IsLowSurrogate(text_[position_])) {
            const char16_t second = text_[position_++];
            // Each half carries ten bits above 0x10000: D83D DE00 gives 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600.
            return 0x10000 + ((char32_t{first} - 0xD800) << 10) + (char32_t{second} - 0xDC00);
        }
        return first;
    }

private:
    // Borrowed, so the text must outlive the reader and the views TakeWhile returns.
    std::u16string_view text_;
    std::size_t position_ = 0;
};

// Does not check its input: callers must have dealt with surrogates first. U+20AC takes the
// three-byte branch and becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t code)
{
    auto byte = [](char32_t value) { return static_cast<char>(static_cast<unsigned char>(value)); };
    if (code < 0x80) {
        out += byte(code);
    } else if (code < 0x800) {
        out += byte(0xC0 | code >> 6);
        out += byte(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += byte(0xE0 | code >> 12);
        out += byte(0x80 | (code >> 6 & 0x3F));
        out += byte(0x80 | (code & 0x3F));
    } else {
        out += byte(0xF0 | code >> 18);
        out += byte(0x80 | (code >> 12 & 0x3F));
        out += byte(0x80 | (code >> 6 & 0x3F));
        out += byte(0x80 | (code & 0x3F));
    }
}

void AppendUtf16(std::u16string& out, char32_t code)
{
    if (code < 0x10000) {
        out += static_cast<char16_t>(code);
        return;
    }
    // The reverse of CodePointReader::Next: 0x1F600 leaves 0xF600, whose top ten bits give D83D
    // and low ten DE00.
    const char32_t offset = code - 0x10000;
    out += static_cast<char16_t>(0xD800 + (offset >> 10));
    out += static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
}

// The sequence length a lead byte announces, and the smallest code point a
// sequence of that length may carry (anything below is an overlong form).
struct LeadByte {
    std::size_t length;
    // The lead byte's payload with the length marker masked off, 2 for 0xE2; the continuation
    // bytes are shifted in below it.
    char32_t bits;
    char32_t minimum;
};

std::optional<LeadByte> ReadLeadByte(unsigned char lead)
{
    if (lead < 0x80)
        return LeadByte{1, lead, 0};
    if ((lead & 0xE0) == 0xC0)
        return LeadByte{2, char32_t{lead} & 0x1F, 0x80};
    if ((lead & 0xF0) == 0xE0)
        return LeadByte{3, char32_t{lead} & 0x0F, 0x800};
    if ((lead & 0xF8) == 0xF0)
        return LeadByte{4, char32_t{lead} & 0x07, 0x10000};
    return std::nullopt;  // a continuation byte, or 0xF8-0xFF, which UTF-8 never uses
}

// Hands `take` each code point of well-formed UTF-8 in turn; false, at the
// first byte that is not (a stray or missing continuation byte, an overlong
// form, a surrogate, anything above U+10FFFF).
template <class Take>
bool DecodeUtf8(std::string_view utf8, Take take)
{
    std::size_t position = 0;
    while (position < utf8.size()) {
        const auto lead = ReadLeadByte(static_cast<unsigned char>(utf8[position]));
        if (!lead || utf8.size() - position < lead->length)
            return false;
        char32_t code = lead->bits;
        for (std::size_t i = 1; i < lead->length; ++i) {
            const auto next = static_cast<unsigned char>(utf8[position + i]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = code << 6 | (next & 0x3F);
        }
        if (code < lead->minimum || code > 0x10FFFF || IsSurrogate(code))
            return false;
        take(code);
        position += lead->length;
    }
    return true;
}

void AppendJsonEscape(std::string& out, char16_t unit)
{
    constexpr std::string_view kHex = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += kHex[unit >> shift & 0xF];
}

std::optional<std::string_view> ShortEscape(char32_t code)
{
    switch (code) {
    case U'"': return "\\\"";
    case U'\\': return "\\\\";
    case U'\b': return "\\b";
    case U'\f': return "\\f";
    case U'\n': return "\\n";
    case U'\r': return "\\r";
    case U'\t': return "\\t";
    default: return std::nullopt;
    }
}

bool IsControl(char32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

}  // namespace

std::optional<std::u16string> Utf8ToUtf16(std::string_view utf8)
{
    std::u16string out;
    out.reserve(utf8.size());
    if (!DecodeUtf8(utf8, [&](char32_t code) { AppendUtf16(out, code); }))
        return std::nullopt;
    return out;
}

std::u32string Utf16ToCodePoints(std::u16string_view utf16)
{
    std::u32string out;
    Utf16ToCodePoints(utf16, out);
    return out;
}

void Utf16ToCodePoints(std::u16string_view utf16, std::u32string& out)
{
    out.clear();
    out.reserve(utf16.size());
    for (CodePointReader reader(utf16); !reader.AtEnd();)
        out.push_back(reader.Next());
}

std::u32string Utf8ToCodePoints(std::string_view utf8)
{
    std::u32string out;
    Utf8ToCodePoints(utf8, out);
    return out;
}

void Utf8ToCodePoints(std::string_view utf8, std::u32string& out)
{
    out.clear();
    if (DecodeUtf8(utf8, [&](char32_t code) { out.push_back(code); }))
        return;
    out.clear();
    for (unsigned char byte : utf8)
        out.push_back(byte < 0x80 ? byte : kReplacement);
}

void AppendCodePointAsUtf16(std::u16string& out, char32_t code) { AppendUtf16(out, code); }

std::string Utf16ToUtf8(std::u16string_view utf16)
{
    std::string out;
    // A starting size, exact for ASCII; one unit can need up to three bytes, so the string may
    // still grow.
    out.reserve(utf16.size());
    AppendUtf16AsUtf8(out, utf16);
    return out;
}

void AppendUtf16AsUtf8(std::string& out, std::u16string_view utf16)
{
    for (CodePointReader reader(utf16); !reader.AtEnd();) {
        const char32_t code = reader.Next();
        AppendUtf8(out, IsSurrogate(code) ? kReplacement : code);
    }
}

std::string JsonString(std::u16string_view utf16)
{
    std::string out;
    out.reserve(utf16.size() + 2);
    AppendJsonString(out, utf16);
    return out;
}

void AppendJsonString(std::string& out, std::u16string_view utf16)
{
    out.reserve(out.size() + utf16.size() + 2);
    out += '"';
    for (CodePointReader reader(utf16); !reader.AtEnd();) {
        // A run of plain ASCII copied in one step, a unit a byte.
        const std::u16string_view plain = reader.TakeWhile(IsPlainJson);
        const std::size_t at = out.size();
        out.resize(at + plain.size());
        std::transform(plain.begin(), plain.end(), out.begin() + static_cast<std::ptrdiff_t>(at),
                       [](char16_t unit) { return static_cast<char>(unit); });
        // The run may have reached the end of the text, and Next must not be called there.
        if (reader.AtEnd())
            break;
        const char32_t code = reader.Next();
        if (const auto escape = ShortEscape(code))
            out += *escape;
        else if (IsControl(code) || IsSurrogate(code))
            AppendJsonEscape(out, static_cast<char16_t>(code));
        else
            AppendUtf8(out, code);
    }
    out += '"';
}

}  // namespace host

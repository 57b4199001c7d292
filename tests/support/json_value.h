// A strict reader for the JSON the program prints (RFC 8259: objects,
// arrays, strings, numbers, true, false, null), so that tests check what a
// status bar would parse rather than matching characters. Strings come back
// as UTF-8; a malformed document is an error that says where.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace json {

// Declared ahead because Object and Array name Value, which in turn holds them.
struct Value;
using Object = std::map<std::string, Value>;
using Array = std::vector<Value>;

// A default-made Value is null, the variant's first alternative. Every number is kept as a double,
// so integers beyond 2^53 may be rounded.
struct Value {
    std::variant<std::nullptr_t, bool, double, std::string, Array, Object> data;

    bool IsNull() const { return std::holds_alternative<std::nullptr_t>(data); }
    // This and the two getters below return null when the value is of another kind. The pointer
    // leads into this Value and lasts only as long as its data stays unchanged.
    const std::string* String() const { return std::get_if<std::string>(&data); }
    const double* Number() const { return std::get_if<double>(&data); }
    const Object* AsObject() const { return std::get_if<Object>(&data); }
};

struct ParseResult {
    std::optional<Value> value;
    std::string error;  // empty when value is set
};

// Reads by recursive descent, with at_ as the one shared position. A reader that fails returns
// nullopt and its callers pass that straight up, so at_ stays near the fault for the message. One
// Reader serves one document.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    ParseResult Document()
    {
        ParseResult result;
        std::optional<Value> value = ReadValue(0);
        SkipSpace();
        // Only one value is allowed. For "1 2" the value ends at byte 1, the space is skipped, and
        // the error is given at byte 2.
        if (value && at_ != text_.size())
            Fail("text after the value");
        if (!error_.empty())
            result.error = error_ + " at byte " + std::to_string(at_);
        else
            result.value = std::move(value);
        return result;
    }

private:
    // Bounds the recursion, and so the stack used. The outermost value has depth 0, so 65 arrays
    // inside each other are read and a value inside the innermost is refused.
    static constexpr int kMaxDepth = 64;

    // The first message is kept, as it is the closest to the cause.
    void Fail(const std::string& what)
    {
        if (error_.empty())
            error_ = what;
    }
    void SkipSpace()
    {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }
    // Space before c is consumed even when c is not there; that does no harm, since space is
    // allowed at those places.
    bool Take(char c)
    {
        SkipSpace();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    // Checks a prefix only: "nullx" passes here, and the x is refused by whatever reads next.
    // substr shortens itself near the end of the text, so no length check is needed.
    bool Word(std::string_view word)
    {
        if (text_.substr(at_, word.size()) != word)
            return false;
        at_ += word.size();
        return true;
    }

    std::optional<Value> ReadValue(int depth)
    {
        if (depth > kMaxDepth) {
            Fail("nested too deeply");
            return std::nullopt;
        }
        SkipSpace();
        if (at_ >= text_.size()) {
            Fail("a value is missing");
            return std::nullopt;
        }
        const char c = text_[at_];
        if (c == '{')
            return ReadObject(depth);
        if (c == '[')
            return ReadArray(depth);
        if (c == '"') {
            auto s = ReadString();
            return s ? std::optional<Value>(Value{std::move(*s)}) : std::nullopt;
        }
        if (Word("null"))
            return Value{nullptr};
        if (Word("true"))
            return Value{true};
        if (Word("false"))
            return Value{false};
        // Anything not recognised above lands here too, and is reported as "not a value".
        return ReadNumber();
    }

    // Entered with at_ on the '{'. The empty object is settled before the loop, so a name must
    // follow each comma and {"a":1,} is refused.
    std::optional<Value> ReadObject(int depth)
    {
        ++at_;
        Object object;
        if (Take('}'))
            return Value{std::move(object)};
        do {
            SkipSpace();
            if (at_ >= text_.size() || text_[at_] != '"') {
                Fail("a member name is missing");
                return std::nullopt;
            }
            auto name = ReadString();
            if (!name)
                return std::nullopt;
            if (!Take(':')) {
                Fail("':' is missing");
                return std::nullopt;
            }
            auto value = ReadValue(depth + 1);
            if (!value)
                return std::nullopt;
            // emplace leaves an existing member alone and returns false in second, which is how a
            // repeated name is noticed.
            if (!object.emplace(std::move(*name), std::move(*value)).second) {
                Fail("a member name is repeated");
                return std::nullopt;
            }
        } while (Take(','));
        if (!Take('}')) {
            Fail("'}' is missing");
            return std::nullopt;
        }
        return Value{std::move(object)};
    }

    // Entered with at_ on the '['. In "[1,]" the comma calls for another value, and the ']' found
    // at byte 3 is not one.
    std::optional<Value> ReadArray(int depth)
    {
        ++at_;
        Array array;
        if (Take(']'))
            return Value{std::move(array)};
        do {
            auto value = ReadValue(depth + 1);
            if (!value)
                return std::nullopt;
            array.push_back(std::move(*value));
        } while (Take(','));
        if (!Take(']')) {
            Fail("']' is missing");
            return std::nullopt;
        }
        return Value{std::move(array)};
    }

    std::optional<Value> ReadNumber()
    {
        const size_t start = at_;
        // Returns how many digits it passed, so that zero can be told as missing digits.
        auto digits = [this] {
            const size_t from = at_;
            while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9')
                ++at_;
            return at_ - from;
        };
        if (at_ < text_.size() && text_[at_] == '-')
            ++at_;
        const size_t whole = digits();
        // at_ - whole is the first digit. "0" and "-0.5" pass with one whole digit; "01" has two,
        // the first of them '0', and is refused.
        if (whole == 0 || (whole > 1 && text_[at_ - whole] == '0')) {
            Fail("not a value");
            return std::nullopt;
        }
        if (at_ < text_.size() && text_[at_] == '.') {
            ++at_;
            if (digits() == 0) {
                Fail("no digits after '.'");
                return std::nullopt;
            }
        }
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-'))
                ++at_;
            if (digits() == 0) {
                Fail("no digits in the exponent");
                return std::nullopt;
            }
        }
        return Value{std::stod(std::string(text_.substr(start, at_ - start)))};
    }

    // Returns nullopt without calling Fail, because the caller decides whether that is an error;
    // at_ may have moved by then.
    std::optional<uint32_t> ReadHex4()
    {
        if (at_ + 4 > text_.size())
            return std::nullopt;
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_++];
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= static_cast<uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= static_cast<uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= static_cast<uint32_t>(c - 'A' + 10);
            else
                return std::nullopt;
        }
        return value;
    }

    // Six bits go into each trailing byte and the rest into the first: 0xE9 becomes 0xC3 0xA9.
    static void AppendUtf8(std::string& out, uint32_t code)
    {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // Entered with at_ on the opening quote. Bytes outside escapes are copied as they are, so
    // UTF-8 in the text passes through.
    std::optional<std::string> ReadString()
    {
        ++at_;
        std::string out;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"')
                return out;
            // Where char is signed, bytes of 0x80 and up are negative and would count as control
            // characters without the cast.
            if (static_cast<unsigned char>(c) < 0x20) {
                Fail("a control character inside a string");
                return std::nullopt;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash as the last byte leaves the loop and is reported as an unclosed string.
            if (at_ >= text_.size())
                break;
            const char escape = text_[at_++];
            switch (escape) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                std::optional<uint32_t> unit = ReadHex4();
                if (!unit) {
                    Fail("a bad \\u escape");
                    return std::nullopt;
                }
                uint32_t code = *unit;
                if (code >= 0xD800 && code < 0xDC00 && text_.substr(at_, 2) == "\\u") {
                    // Remembered so that a second escape that is no low half can be read again as
                    // one of its own.
                    const size_t back = at_;
                    at_ += 2;
                    std::optional<uint32_t> low = ReadHex4();
                    if (low && *low >= 0xDC00 && *low < 0xE000)
                        code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
                    else
                        at_ = back;
                }
                AppendUtf8(out, code);
                break;
            }
            default:
                Fail("an unknown escape");
                return std::nullopt;
            }
        }
        Fail("a string is not closed");
        return std::nullopt;
    }

    // A view, not a copy: the text must outlive the Reader.
    std::string_view text_;
    // Never passes the end of text_, since every advance follows a bounds check or a match; the
    // substr calls rely on that.
    size_t at_ = 0;
    std::string error_;
};

// The result owns its strings, so the text need not be kept afterwards.
inline ParseResult Parse(std::string_view text) { return Reader(text).Document(); }

}  // namespace json

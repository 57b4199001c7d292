#include "host/terminal/typed_bytes.h"

namespace host {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The smallest value each length may carry: anything less is an overlong
// form, which UTF-8 does not allow.
char32_t SmallestOfLength(int length)
{
    return length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
}

}  // namespace

void TypedBytes::Push(uint8_t byte, std::vector<char32_t>& out)
{
    if (!utf8_) {
        out.push_back(byte);
        return;
    }
    if (missing_ > 0) {
        if ((byte & 0xC0) == 0x80) {
            partial_ = (partial_ << 6) | (byte & 0x3F);
            length_++;
            if (--missing_ == 0) {
                bool valid = partial_ >= SmallestOfLength(length_) && partial_ <= 0x10FFFF &&
                             !(partial_ >= 0xD800 && partial_ <= 0xDFFF);
                out.push_back(valid ? partial_ : kReplacement);
            }
            return;
        }
        // The character broke off: mark it, and read this byte afresh.
        Flush(out);
    }
    if (byte < 0x80) {
        out.push_back(byte);
    } else if (byte >= 0xC2 && byte <= 0xF4) {
        missing_ = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
        length_ = 1;
        partial_ = byte & (byte >= 0xF0 ? 0x07 : byte >= 0xE0 ? 0x0F : 0x1F);
    } else {
        out.push_back(kReplacement);  // a stray continuation byte, or one UTF-8 never uses
    }
}

void TypedBytes::Flush(std::vector<char32_t>& out)
{
    if (missing_ == 0)
        return;
    out.push_back(kReplacement);
    missing_ = 0;
    length_ = 0;
    partial_ = 0;
}

}  // namespace host

// The characters in the bytes a terminal sends when keys are typed: UTF-8 in
// a UTF-8 locale, where a byte that cannot be part of a character becomes a
// replacement mark (U+FFFD) and the bytes after it are read afresh; Latin-1
// in any other locale, where every byte is a character. No byte is dropped.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

class TypedBytes {
public:
    explicit TypedBytes(bool utf8) : utf8_(utf8) {}

    // Adds the characters that `byte` completes to `out`.
    void Push(uint8_t byte, std::vector<char32_t>& out);
    // Ends a half-typed character (as one replacement mark), so that what was
    // typed shows now rather than with the next key.
    void Flush(std::vector<char32_t>& out);
    // Whether a character has begun and not ended.
    bool Partial() const { return missing_ > 0; }

private:
    bool utf8_;
    char32_t partial_ = 0;
    int missing_ = 0;  // continuation bytes still to come
    int length_ = 0;   // bytes of the character so far
};

}  // namespace host

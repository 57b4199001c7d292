// The caller's FormatMessageW buffer: nSize units, of which the last written
// is always the NUL. Nothing is ever written at or past nSize.
#pragma once

#include "device.h"

#include <cstddef>

namespace host::message {

class BoundedBuffer {
public:
    BoundedBuffer(LPWSTR units, DWORD size) : units_(units), size_(size) {}

    // False once the text (with room for its NUL) no longer fits; the buffer
    // then holds the first size-1 units of the text.
    bool Put(char16_t unit)
    {
        if (full_ || length_ + 1 >= size_) {
            full_ = true;
            return false;
        }
        units_[length_++] = unit;
        return true;
    }

    // The same for each unit in turn: as many as fit are written.
    bool Put(const char16_t* units, std::size_t count)
    {
        return PutEach(count, [units](std::size_t i) { return units[i]; });
    }

    bool PutRepeated(char16_t unit, std::size_t count)
    {
        return PutEach(count, [unit](std::size_t) { return unit; });
    }

    // Ends the text with its NUL; false if even that does not fit (size 0).
    bool Terminate()
    {
        if (size_ == 0) {
            full_ = true;
            return false;
        }
        units_[length_] = u'\0';
        return !full_;
    }

    DWORD Length() const { return length_; }

private:
    // Writes unitAt(0), unitAt(1)... while they fit; false if not all did.
    template <typename UnitAt>
    bool PutEach(std::size_t count, UnitAt unitAt)
    {
        const std::size_t room = full_ || length_ + 1 >= size_ ? 0 : size_ - 1 - length_;
        const std::size_t written = count < room ? count : room;
        for (std::size_t i = 0; i < written; ++i)
            units_[length_ + i] = unitAt(i);
        length_ += static_cast<DWORD>(written);
        if (written < count)
            full_ = true;
        return written == count;
    }

    LPWSTR units_;
    DWORD size_;
    DWORD length_ = 0;
    bool full_ = false;
};

}  // namespace host::message

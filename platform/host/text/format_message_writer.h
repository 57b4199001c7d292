// FormatMessageW's output: the formatted units, with the template's line
// breaks written as the low byte of dwFlags asks:
//   0      every template break (LF, CR or CR LF) is written as CR LF;
//   0xFF   template breaks become spaces, only %n is CR LF;
//   1..254 lines are filled to that width (see LineWrapper).
#pragma once

#include "device.h"
#include "host/text/format_message_buffer.h"
#include "host/text/format_message_wrap.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace host::message {

class MessageWriter {
public:
    MessageWriter(LPWSTR buffer, DWORD size, DWORD widthByte);
    // The wrapper writes through buffer_: a copy would write through the original's.
    MessageWriter(const MessageWriter&) = delete;
    MessageWriter& operator=(const MessageWriter&) = delete;

    // Each returns false once the output no longer fits; stop writing then.
    bool Put(char16_t unit);
    bool Put(std::u16string_view units);
    bool PutRepeated(char16_t unit, std::size_t count);
    bool TemplateBreak();
    bool HardBreak();

    // Ends the text with its NUL. False if it did not fit.
    bool Finish();
    DWORD Length() const { return buffer_.Length(); }

private:
    enum class Breaks { Kept, AsSpaces, Filled };

    BoundedBuffer buffer_;
    Breaks breaks_;
    std::optional<LineWrapper> wrapper_;
};

}  // namespace host::message

// FormatMessageW's output and its line-break modes.
#include "host/text/format_message_writer.h"

namespace host::message {

// The template's break mode is settled once here. 0 keeps breaks, the mask value 0xFF turns them
// into spaces, and a value between, such as 60, becomes the wrapper's width.
MessageWriter::MessageWriter(LPWSTR buffer, DWORD size, DWORD widthByte)
    : buffer_(buffer, size),
      breaks_(widthByte == 0 ? Breaks::Kept : widthByte == FORMAT_MESSAGE_MAX_WIDTH_MASK ? Breaks::AsSpaces : Breaks::Filled)
{
    // The wrapper exists in Filled mode alone, so the other methods test wrapper_ to learn whether
    // units must pass through it.
    if (breaks_ == Breaks::Filled)
        wrapper_.emplace(buffer_, widthByte);
}

bool MessageWriter::Put(char16_t unit) { return wrapper_ ? wrapper_->Put(unit) : buffer_.Put(unit); }

bool MessageWriter::Put(std::u16string_view units)
{
    if (units.empty())
        return true;
    if (!wrapper_)
        return buffer_.Put(units.data(), units.size());
    for (char16_t unit : units) {
        if (!Put(unit))
            return false;
    }
    return true;
}

bool MessageWriter::PutRepeated(char16_t unit, std::size_t count)
{
    // Stops at the first unit that does not fit, so a huge field costs no
    // more than the buffer.
    if (count == 0)
        return true;
    if (!wrapper_)
        return buffer_.PutRepeated(unit, count);
    for (std::size_t written = 0; written < count; ++written) {
        if (!Put(unit))
            return false;
    }
    return true;
}

bool MessageWriter::TemplateBreak()
{
    switch (breaks_) {
    case Breaks::Kept:
        return buffer_.Put(u'\r') && buffer_.Put(u'\n');
    case Breaks::AsSpaces:
        return buffer_.Put(u' ');
    case Breaks::Filled:
        break;
    }
    // Sent through the wrapper as white space, the break can be dropped or moved when the line is
    // filled.
    return wrapper_->Put(u' ');
}

bool MessageWriter::HardBreak()
{
    if (wrapper_)
        return wrapper_->HardBreak();
    return buffer_.Put(u'\r') && buffer_.Put(u'\n');
}

bool MessageWriter::Finish()
{
    // The wrapper may still hold back the last word and its space, so it is flushed before the
    // NUL. If that fails, the text is still terminated, and the answer stays false whatever
    // Terminate returns.
    if (wrapper_ && !wrapper_->Finish()) {
        buffer_.Terminate();
        return false;
    }
    return buffer_.Terminate();
}

}  // namespace host::message

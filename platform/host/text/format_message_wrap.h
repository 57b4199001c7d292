// Filling output lines to a maximum width (low byte of dwFlags 1..254):
// white space between words becomes a line break where the next word would
// overrun the line; a word longer than the width keeps a line of its own,
// unsplit; %n still breaks where it stands.
#pragma once

#include "host/text/format_message_buffer.h"

#include <string>

namespace host::message {

class LineWrapper {
public:
    LineWrapper(BoundedBuffer& out, unsigned width) : out_(out), width_(width) {}

    // Each returns false once the buffer is full.
    bool Put(char16_t unit);
    bool HardBreak();
    bool Finish();

private:
    static bool IsSpace(char16_t unit) { return unit == u' ' || unit == u'\t'; }

    bool PutWordUnit(char16_t unit);
    bool EndWord();
    bool EndLine();
    bool Write(char16_t unit);
    bool WriteBreak();

    BoundedBuffer& out_;
    unsigned width_;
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

}  // namespace host::message

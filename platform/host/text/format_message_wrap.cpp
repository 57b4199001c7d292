// Line filling for FormatMessageW's maximum-width mode.
#include "host/text/format_message_wrap.h"

namespace host::message {

bool LineWrapper::Put(char16_t unit)
{
    if (!IsSpace(unit))
        return PutWordUnit(unit);
    if (!EndWord())
        return false;
    if (!lineHasWord_)
        return Write(unit);
    if (space_.size() <= width_)
        space_ += unit;
    return true;
}

bool LineWrapper::PutWordUnit(char16_t unit)
{
    if (!lineHasWord_ || wordPlaced_) {
        lineHasWord_ = true;
        wordPlaced_ = true;
        return Write(unit);
    }
    word_ += unit;
    if (column_ + space_.size() + word_.size() <= width_)
        return true;
    // The word overruns the line: it starts the next one, in place of the
    // white space before it.
    std::u16string word;
    word.swap(word_);
    space_.clear();
    if (!WriteBreak())
        return false;
    lineHasWord_ = true;
    wordPlaced_ = true;
    for (char16_t wordUnit : word) {
        if (!Write(wordUnit))
            return false;
    }
    return true;
}

bool LineWrapper::EndWord()
{
    if (!word_.empty()) {
        // Still fits: the space before it stays as written.
        for (char16_t spaceUnit : space_) {
            if (!Write(spaceUnit))
                return false;
        }
        for (char16_t wordUnit : word_) {
            if (!Write(wordUnit))
                return false;
        }
        space_.clear();
        word_.clear();
    }
    wordPlaced_ = false;
    return true;
}

bool LineWrapper::EndLine()
{
    if (!EndWord())
        return false;
    // Trailing white space is kept if the line has room for it.
    if (column_ + space_.size() <= width_) {
        for (char16_t spaceUnit : space_) {
            if (!Write(spaceUnit))
                return false;
        }
    }
    space_.clear();
    return true;
}

bool LineWrapper::HardBreak() { return EndLine() && WriteBreak(); }

bool LineWrapper::Finish() { return EndLine(); }

bool LineWrapper::Write(char16_t unit)
{
    ++column_;
    return out_.Put(unit);
}

bool LineWrapper::WriteBreak()
{
    column_ = 0;
    lineHasWord_ = false;
    return out_.Put(u'\r') && out_.Put(u'\n');
}

}  // namespace host::message

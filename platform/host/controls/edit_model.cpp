#include "host/controls/edit_model.h"

#include "host/controls/edit_lines.h"
#include "host/controls/edit_visible_change_guard.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace host {

using edit_lines::CellsAt;
using edit_lines::IsHighSurrogate;
using edit_lines::IsLowSurrogate;
using edit_lines::NextCharacter;
using edit_lines::NextLine;
using edit_lines::NextLineStart;

namespace {

constexpr size_t kMultilineMaxLimit = 0x7FFFFFFE;
constexpr size_t kMultilineZeroLimit = 0xFFFF;
constexpr size_t kSingleLineMaxLimit = 0x7FFE;

// How much of inserted fits in room units without splitting a surrogate pair
// or a line break, which would leave half a character behind.
size_t FittingLength(std::u16string_view inserted, size_t room)
{
    if (inserted.size() <= room)
        return inserted.size();
    size_t cut = room;
    if (cut > 0 && IsHighSurrogate(inserted[cut - 1]) && IsLowSurrogate(inserted[cut]))
        --cut;
    if (cut > 0 && inserted[cut] == u'\n' && inserted[cut - 1] == u'\r') {
        --cut;
        if (cut > 0 && inserted[cut - 1] == u'\r')
            --cut;  // CR CR LF
    } else if (cut > 0 && inserted.substr(cut, 2) == u"\r\n" && inserted[cut - 1] == u'\r') {
        --cut;  // between the two CRs of CR CR LF
    }
    return cut;
}

// How many units two texts have in common at their starts (or, with
// `fromEnd`, at their ends); compared a block at a time, as a report written
// again is mostly the same.
size_t CommonLength(std::u16string_view a, std::u16string_view b, bool fromEnd)
{
    constexpr size_t kBlock = 16;
    const size_t shorter = std::min(a.size(), b.size());
    const char16_t* x = fromEnd ? a.data() + a.size() - shorter : a.data();
    const char16_t* y = fromEnd ? b.data() + b.size() - shorter : b.data();
    size_t same = 0;
    if (!fromEnd) {
        while (same + kBlock <= shorter && std::memcmp(x + same, y + same, kBlock * sizeof(char16_t)) == 0)
            same += kBlock;
        while (same < shorter && x[same] == y[same])
            ++same;
        return same;
    }
    while (same + kBlock <= shorter &&
           std::memcmp(x + shorter - same - kBlock, y + shorter - same - kBlock, kBlock * sizeof(char16_t)) == 0)
        same += kBlock;
    while (same < shorter && x[shorter - 1 - same] == y[shorter - 1 - same])
        ++same;
    return same;
}

}  // namespace

EditModel::EditModel(DWORD style, int width, int height)
    : style_(style), width_(std::max(width, 0)), height_(std::max(height, 0)), readOnly_((style & ES_READONLY) != 0)
{
    Relayout();
}

EditModel::VisibleState EditModel::Visible() const
{
    return VisibleState{textRevision_, anchor_, caret_, caretAfterWrap_, firstLine_, scrollToEnd_,
                        focused_, width_, height_};
}

bool EditModel::Multiline() const { return (style_ & ES_MULTILINE) != 0; }

int EditModel::TextWidth() const { return std::max(0, width_ - ((style_ & WS_VSCROLL) ? 1 : 0)); }

EditLayoutRule EditModel::LayoutRule() const
{
    // A multi-line control wraps unless it scrolls sideways; a view with no
    // text columns has nothing to wrap at.
    bool wraps = Multiline() && !(style_ & ES_AUTOHSCROLL);
    return EditLayoutRule{wraps ? static_cast<size_t>(TextWidth()) : 0, Multiline()};
}

void EditModel::LayOut() const
{
    if (!layoutWaits_)
        return;
    layoutWaits_ = false;
    // Only the span between what the old and the new text have in common at
    // their starts and at their ends is laid out again.
    const std::u16string_view now = text_, before = laidText_;
    const size_t prefix = CommonLength(now, before, false);
    if (prefix != now.size() || prefix != before.size()) {
        const size_t suffix = CommonLength(now.substr(prefix), before.substr(prefix), true);
        Relayout(prefix, before.size() - prefix - suffix, now.size() - prefix - suffix);
    }
    if (scrollToEnd_) {
        scrollToEnd_ = false;
        const size_t rows = static_cast<size_t>(std::max(height_, 1));
        firstLine_ = lines_.size() > rows ? lines_.size() - rows : 0;
    }
}

bool EditModel::ScrollKnownWithoutLayout(size_t caret) const
{
    // A caret moved to the end after the program wrote there keeps the view
    // on the last line; in an empty text the only line is the first.
    if (scrollToEnd_)
        return caret == text_.size();
    return text_.empty() && firstLine_ == 0;
}

void EditModel::Relayout() const
{
    LayOutLines(text_, LayoutRule(), lines_);
    AfterRelayout();
}

void EditModel::Relayout(size_t from, size_t removed, size_t inserted) const
{
    // An edit lays out again from a little before it until a line starts
    // where one started before, at the same text after the edit: from there
    // on the lines are the ones there were, moved along. Typing costs the
    // lines it changes, not the length of its paragraph.
    //
    // Where to begin: a line's wrap depends on the text from its start up to
    // the first character past its width, which can be the first character
    // of the line after next (a word that exactly fills the line between),
    // and a look at a break there reads two units on. So the lines kept are
    // those whose next line but one starts more than two units before the
    // edit.
    EditLayoutRule rule = LayoutRule();
    if (!rule.hardBreaks || lines_.empty()) {
        Relayout();
        return;
    }
    size_t first = 0;
    if (from >= 3) {
        const size_t line = LineOf(from - 3);
        first = line > 0 ? line - 1 : 0;
    }
    const size_t newEditEnd = from + inserted;
    const auto shift = [&](size_t oldPosition) { return oldPosition - removed + inserted; };
    fresh_.clear();
    size_t old = first;  // the first old line not yet passed
    std::optional<size_t> at = lines_[first].start;
    while (at) {
        if (*at >= newEditEnd) {
            const size_t oldAt = *at + removed - inserted;
            while (old < lines_.size() && lines_[old].start < oldAt)
                ++old;
            if (old < lines_.size() && lines_[old].start == oldAt)
                break;  // the layout agrees again from here
        }
        fresh_.push_back(NextLine(text_, rule.wrapWidth, *at));
        at = NextLineStart(fresh_.back());
    }
    if (!at)
        old = lines_.size();  // laid out to the end: no old line is kept
    if (removed != inserted)
        for (size_t i = old; i < lines_.size(); ++i)
            lines_[i].start = shift(lines_[i].start);
    const auto firstAt = lines_.begin() + static_cast<std::ptrdiff_t>(first);
    const auto keptAt = lines_.begin() + static_cast<std::ptrdiff_t>(old);
    const size_t replaced = old - first;
    // The lines laid out again take the places of the ones they replace;
    // only the difference in their number moves the rest.
    const size_t common = std::min(replaced, fresh_.size());
    std::copy_n(fresh_.begin(), common, firstAt);
    if (fresh_.size() > replaced)
        lines_.insert(keptAt, fresh_.begin() + static_cast<std::ptrdiff_t>(common), fresh_.end());
    else
        lines_.erase(firstAt + static_cast<std::ptrdiff_t>(common), keptAt);
    AfterRelayout();
}

void EditModel::AfterRelayout() const
{
    if (caretAfterWrap_ && !ValidAfterWrap())
        caretAfterWrap_ = false;
    ClampFirstLine();
}

bool EditModel::ValidAfterWrap() const
{
    size_t line = LineOf(caret_);
    return line > 0 && lines_[line - 1].wrapped && lines_[line - 1].End() == caret_;
}

void EditModel::ClampFirstLine() const
{
    size_t rows = static_cast<size_t>(std::max(height_, 1));
    size_t lastFirst = lines_.size() > rows ? lines_.size() - rows : 0;
    firstLine_ = std::min(firstLine_, lastFirst);
}

size_t EditModel::LineOf(size_t position) const
{
    auto after = std::upper_bound(lines_.begin(), lines_.end(), position,
                                  [](size_t p, const EditLine& line) { return p < line.start; });
    return static_cast<size_t>(after - lines_.begin()) - 1;
}

size_t EditModel::CaretLine() const
{
    size_t line = LineOf(caret_);
    return caretAfterWrap_ && ValidAfterWrap() ? line - 1 : line;
}

size_t EditModel::PositionBefore(size_t position) const
{
    size_t line = LineOf(position);
    const EditLine& here = lines_[line];
    if (position == here.start && line > 0 && lines_[line - 1].breakLength > 0)
        return lines_[line - 1].End();  // over the whole break
    if (position > here.End())
        return here.End();  // from inside a break to its start
    if (position >= 2 && IsLowSurrogate(text_[position - 1]) && IsHighSurrogate(text_[position - 2]))
        return position - 2;
    return position - 1;
}

size_t EditModel::PositionAfter(size_t position) const
{
    const EditLine& here = lines_[LineOf(position)];
    if (position >= here.End() && here.breakLength > 0)
        return here.End() + here.breakLength;
    return NextCharacter(text_, position);
}

size_t EditModel::PositionInLine(size_t line, size_t column, bool& afterWrap) const
{
    const EditLine& target = lines_[line];
    // The last character that starts at or before the column, with the
    // marks that combine with it.
    size_t position = target.start;
    for (size_t cells = 0; position < target.End(); position = std::min(NextCharacter(text_, position), target.End())) {
        size_t cellsHere = CellsAt(text_, position);
        if (cells + cellsHere > column)
            break;
        cells += cellsHere;
    }
    afterWrap = target.wrapped && position == target.End();
    return position;
}

void EditModel::PlaceCaret(size_t position, bool afterWrap)
{
    anchor_ = caret_ = position;
    caretAfterWrap_ = afterWrap;
}

void EditModel::ShowCaretLine()
{
    size_t rows = static_cast<size_t>(std::max(height_, 1));
    size_t line = CaretLine();
    if (line < firstLine_)
        firstLine_ = line;
    else if (line >= firstLine_ + rows)
        firstLine_ = line - rows + 1;
}

void EditModel::ScrollAfterProgramMove()
{
    // Only an auto-scrolling control follows the caret when the program moves
    // it; what a person types or moves always stays in view.
    if (style_ & ES_AUTOVSCROLL)
        ShowCaretLine();
}

std::u16string EditModel::WindowText() const
{
    if (!formatLines_)
        return text_;
    LayOut();
    std::u16string formatted;
    formatted.reserve(WindowTextLength());
    for (const EditLine& line : lines_) {
        formatted.append(text_, line.start, line.length + line.breakLength);
        if (line.wrapped)
            formatted.append(u"\r\r\n");
    }
    return formatted;
}

size_t EditModel::WindowTextLength() const
{
    if (!formatLines_)
        return text_.size();
    LayOut();
    auto wraps = std::count_if(lines_.begin(), lines_.end(), [](const EditLine& line) { return line.wrapped; });
    return text_.size() + 3 * static_cast<size_t>(wraps);
}

void EditModel::SetText(std::u16string_view text)
{
    VisibleChangeGuard note(*this);
    // The lines stay those of the text laid out last until they are asked
    // for; that text is kept to lay out only what differs from it.
    if (!layoutWaits_) {
        laidText_.swap(text_);
        layoutWaits_ = true;
    }
    text_ = text;
    ++textRevision_;
    PlaceCaret(0);
    firstLine_ = 0;
    scrollToEnd_ = false;
    undo_.reset();
    modified_ = false;
}

void EditModel::SetLimit(size_t requested)
{
    if (Multiline())
        limit_ = requested == 0 ? kMultilineZeroLimit : std::min(requested, kMultilineMaxLimit);
    else
        limit_ = requested == 0 ? kSingleLineMaxLimit : std::min(requested, kSingleLineMaxLimit);
}

// The caret goes to the end position given, the anchor to the start, so that
// EM_SETSEL(5, 2) selects 2..5 with the caret at 2. The documentation (device
// and desktop alike) says the caret goes to the greater of the two, but the
// desktop control puts it at the end position, and only that lets a selection
// run backwards. EM_GETSEL reports the smaller position first either way.
void EditModel::SetSelection(std::intptr_t start, std::intptr_t end)
{
    size_t length = text_.size();
    auto clamp = [length](std::intptr_t position) {
        return position < 0 || static_cast<size_t>(position) > length ? length : static_cast<size_t>(position);
    };
    const bool scrolls = start != -1 && (style_ & ES_AUTOVSCROLL);
    if (scrolls && !ScrollKnownWithoutLayout(clamp(end)))
        LayOut();
    VisibleChangeGuard note(*this);
    if (start == -1) {
        anchor_ = caret_;
        return;
    }
    anchor_ = clamp(start);
    caret_ = clamp(end);
    caretAfterWrap_ = false;
    if (!layoutWaits_)
        ScrollAfterProgramMove();
}

size_t EditModel::SelectionStart() const { return std::min(anchor_, caret_); }

size_t EditModel::SelectionEnd() const { return std::max(anchor_, caret_); }

void EditModel::ReplaceSelection(std::u16string_view text, bool undoable)
{
    // Written at the end of a text that waits to be laid out, the piece
    // waits with it: following the caret to the end leaves the view on the
    // last line, whatever it showed before.
    const bool waits = layoutWaits_ && (style_ & ES_AUTOVSCROLL) && SelectionEnd() == text_.size();
    if (!waits)
        LayOut();
    VisibleChangeGuard note(*this);
    if (Edit(SelectionStart(), SelectionEnd(), text, undoable ? std::optional(EditKind::Other) : std::nullopt)) {
        if (waits)
            scrollToEnd_ = true;
        else
            ScrollAfterProgramMove();
    }
}

bool EditModel::Edit(size_t from, size_t to, std::u16string_view inserted, std::optional<EditKind> undoKind)
{
    size_t kept = text_.size() - (to - from);
    size_t room = limit_ > kept ? limit_ - kept : 0;
    size_t count = FittingLength(inserted, room);
    if (from == to && count == 0)
        return false;
    std::u16string removed = text_.substr(from, to - from);
    // A program writing its report puts each piece at the end: the general
    // replace costs several times an append.
    if (from == to && to == text_.size())
        text_.append(inserted.data(), count);
    else
        text_.replace(from, to - from, inserted.substr(0, count));
    ++textRevision_;
    modified_ = true;
    // Text put back as it was lays out as it was.
    const bool same = std::u16string_view(removed) == inserted.substr(0, count);
    if (undoKind)
        RecordUndo(from, std::move(removed), count, *undoKind);
    else
        undo_.reset();
    if (!layoutWaits_ && !same)
        Relayout(from, to - from, count);
    PlaceCaret(from + count);
    return true;
}

std::intptr_t EditModel::LineIndex(std::intptr_t line) const
{
    LayOut();
    if (line == -1)
        return static_cast<std::intptr_t>(lines_[CaretLine()].start);
    if (line < 0 || static_cast<size_t>(line) >= lines_.size())
        return -1;
    return static_cast<std::intptr_t>(lines_[static_cast<size_t>(line)].start);
}

size_t EditModel::LineLength(std::intptr_t position) const
{
    LayOut();
    if (position == -1) {
        size_t start = SelectionStart(), end = SelectionEnd();
        const EditLine& first = lines_[start == end ? CaretLine() : LineOf(start)];
        const EditLine& last = lines_[start == end ? CaretLine() : LineOf(end)];
        size_t before = std::min(start, first.End()) - first.start;
        size_t after = last.End() > end ? last.End() - end : 0;
        return before + after;
    }
    if (position < 0 || static_cast<size_t>(position) > text_.size())
        return 0;
    return lines_[LineOf(static_cast<size_t>(position))].length;
}

size_t EditModel::LineFromChar(std::intptr_t position) const
{
    LayOut();
    if (position == -1)
        return anchor_ == caret_ ? CaretLine() : LineOf(SelectionStart());
    if (position < 0 || static_cast<size_t>(position) > text_.size())
        return LineOf(text_.size());
    return LineOf(static_cast<size_t>(position));
}

void EditModel::ScrollCaret()
{
    LayOut();
    VisibleChangeGuard note(*this);
    ShowCaretLine();
}

void EditModel::SetFocused(bool focused)
{
    VisibleChangeGuard note(*this);
    focused_ = focused;
}

void EditModel::Resize(int width, int height)
{
    LayOut();
    VisibleChangeGuard note(*this);
    int oldTextWidth = TextWidth();
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    if (TextWidth() != oldTextWidth)
        Relayout();
    else
        ClampFirstLine();
}

}  // namespace host

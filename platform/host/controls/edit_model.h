// The device's edit control without its window: the text, the selection and
// caret, the one-step undo, the wrapped lines, the vertical scroll position and
// the keys a person types. edit_control.cpp turns window messages into calls on
// it; the screen draws from it.
//
// Positions count UTF-16 units; the screen measures characters by the cells
// they take (host/text/cell_width.h): a wide character two, a combining mark
// none, a surrogate pair as the one character it stands for. Lines wrap by
// those cells, as the device's control wraps by the width of what it draws.
// A lone CR or LF is an ordinary character and takes a cell; only CR LF (and
// the soft break marker CR CR LF) ends a line, as on the device.
//
// A new text (WM_SETTEXT) and what is then put at its end are laid out only
// when something asks for the lines: the screen, or a message whose answer
// depends on them. Then only the span that differs from the text laid out
// last is laid out again, so a program that clears the view and writes it
// again piece by piece, mostly as it was, pays for the lines it changed.
// Every answer is the one a control that lays out at once would give.
#pragma once

#include "device.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// One visual line. [start, End()) is what it shows; a hard break of
// breakLength units (CR LF or CR CR LF) follows it, or, when wrapped is set,
// the next line simply continues the text.
struct EditLine {
    size_t start = 0;
    size_t length = 0;
    size_t breakLength = 0;
    bool wrapped = false;

    size_t End() const { return start + length; }
    bool operator==(const EditLine&) const = default;
};

// How text becomes lines: wrapWidth 0 keeps each hard line whole; without
// hardBreaks (a single-line control) the whole text is one line.
struct EditLayoutRule {
    size_t wrapWidth = 0;
    bool hardBreaks = true;
};

// Splits text into visual lines; always at least one line. A line wraps after
// the last space that fits in the width of cells (spaces at its end stay on
// it, however many), or at the width when a word is longer than the width.
std::vector<EditLine> LayOutLines(std::u16string_view text, EditLayoutRule rule);
// The same into `lines`, replacing what it held; its storage is reused, so a
// text laid out again at the same size allocates nothing.
void LayOutLines(std::u16string_view text, EditLayoutRule rule, std::vector<EditLine>& lines);

// The screen cells text[from, to) takes.
size_t CellCount(std::u16string_view text, size_t from, size_t to);

struct EditRow {
    size_t start = 0;            // where the row's text starts in the whole text
    std::u16string_view text;    // the row's characters, without its line break
};

struct EditCaretCell {
    int column = 0;
    int row = 0;  // within the view: 0 is the first visible row
    bool operator==(const EditCaretCell&) const = default;
};

struct EditScrollBar {
    bool present = false;  // the style asks for one (WS_VSCROLL)
    bool needed = false;   // more lines than rows
    int position = 0;      // thumb's first row in the bar
    int size = 0;          // thumb's length in rows
    bool operator==(const EditScrollBar&) const = default;
};

class EditModel {
public:
    static constexpr size_t kDefaultLimit = 30000;

    // style: the window style (ES_MULTILINE, ES_AUTOVSCROLL, ES_AUTOHSCROLL,
    // ES_READONLY, WS_VSCROLL); width and height: the view in cells.
    EditModel(DWORD style, int width, int height);

    // --- Text
    const std::u16string& Text() const { return text_; }
    // The text as WM_GETTEXT hands it out: with CR CR LF at each wrap while
    // soft breaks are being shown (EM_FMTLINES), the stored text otherwise.
    std::u16string WindowText() const;
    size_t WindowTextLength() const;
    // WM_SETTEXT: the whole text, not held to the limit; caret and selection
    // to 0, view to the top, no undo, not modified.
    void SetText(std::u16string_view text);
    void SetFormatLines(bool showSoftBreaks) { formatLines_ = showSoftBreaks; }

    // What typing and ReplaceSelection may grow the text to.
    size_t Limit() const { return limit_; }
    // EM_LIMITTEXT: 0 asks for the largest default (65535 multi-line, 32766
    // single-line); anything larger than the control's maximum (0x7FFFFFFE
    // multi-line, 0x7FFE single-line) is cut to it.
    void SetLimit(size_t requested);

    bool Modified() const { return modified_; }
    void SetModified(bool modified) { modified_ = modified; }
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }

    // --- Selection and caret
    // EM_SETSEL. start -1 drops the selection where the caret is; any other
    // negative position, or one past the end, means the end of the text.
    void SetSelection(std::intptr_t start, std::intptr_t end);
    size_t SelectionStart() const;
    size_t SelectionEnd() const;
    size_t Anchor() const { return anchor_; }
    size_t Caret() const { return caret_; }
    // EM_REPLACESEL: the selection (or nothing, at the caret) becomes text, cut
    // to the limit; the caret ends after it.
    void ReplaceSelection(std::u16string_view text, bool undoable);

    // --- Undo: one step, which can itself be undone.
    bool CanUndo() const { return undo_.has_value(); }
    bool Undo();
    void EmptyUndo() { undo_.reset(); }

    // --- Lines
    const std::vector<EditLine>& Lines() const
    {
        LayOut();
        return lines_;
    }
    size_t LineCount() const { return Lines().size(); }
    // EM_LINEINDEX: the line's first character; -1 is the caret's line; -1
    // for a line that does not exist.
    std::intptr_t LineIndex(std::intptr_t line) const;
    // EM_LINELENGTH: the length of the line holding position; -1 counts the
    // unselected characters on the lines the selection touches; 0 past the end.
    size_t LineLength(std::intptr_t position) const;
    // EM_LINEFROMCHAR: -1 is the line of the selection's start (the caret's
    // line without a selection); past the end is the last line.
    size_t LineFromChar(std::intptr_t position) const;
    size_t FirstVisibleLine() const
    {
        LayOut();
        return firstLine_;
    }
    // EM_SCROLLCARET: scroll just enough to show the caret's line.
    void ScrollCaret();

    // --- What a person does
    void TypeChar(char16_t character);  // WM_CHAR
    void PressKey(UINT virtualKey);     // WM_KEYDOWN
    void SetFocused(bool focused);
    bool Focused() const { return focused_; }
    // WM_SIZE: the view's new size in cells.
    void Resize(int width, int height);

    // --- For the screen
    int Width() const { return width_; }
    int TextWidth() const;  // the width less the scroll bar's column
    int Rows() const { return height_; }
    std::vector<EditRow> VisibleRows() const;
    // The same into `rows`, which keeps its storage.
    void VisibleRows(std::vector<EditRow>& rows) const;
    // Where the caret is drawn, or nothing while the control has no focus or
    // the caret's line is scrolled out of view.
    std::optional<EditCaretCell> CaretCell() const;
    EditScrollBar ScrollBar() const;
    // Goes up whenever anything the screen draws changes.
    uint64_t ChangeCount() const { return changeCount_; }

private:
    // Typing, Backspace and Delete runs grow one undo step; Other starts its own.
    enum class EditKind { Other, Typing, Backspace, Delete };
    struct UndoStep {
        size_t position = 0;
        std::u16string removed;
        size_t insertedLength = 0;
        EditKind kind = EditKind::Other;
    };
    struct VisibleState {
        uint64_t textRevision;
        size_t anchor;
        size_t caret;
        bool caretAfterWrap;
        size_t firstLine;
        bool scrollToEnd;
        bool focused;
        int width;
        int height;
        bool operator==(const VisibleState&) const = default;
    };
    class VisibleChangeGuard;

    VisibleState Visible() const;
    bool Multiline() const;
    EditLayoutRule LayoutRule() const;
    // Brings the lines (and the first line, where it waits on them) up to the
    // text, if a new text is waiting to be laid out.
    void LayOut() const;
    // While a new text waits, whether a program's move of the caret to
    // `caret` leaves the first line as it is (or as it will be).
    bool ScrollKnownWithoutLayout(size_t caret) const;
    void Relayout() const;
    // After `removed` units at `from` became `inserted` units, the lines of
    // the text before the edit as they were.
    void Relayout(size_t from, size_t removed, size_t inserted) const;
    void AfterRelayout() const;
    void ClampFirstLine() const;
    size_t LineOf(size_t position) const;
    size_t CaretLine() const;
    size_t PositionBefore(size_t position) const;
    size_t PositionAfter(size_t position) const;
    size_t PositionInLine(size_t line, size_t column, bool& afterWrap) const;
    void PlaceCaret(size_t position, bool afterWrap = false);
    void ShowCaretLine();
    void ScrollAfterProgramMove();
    bool ValidAfterWrap() const;
    // Replaces text_[from, to) with what fits of inserted, keeping undo as kind
    // says (none: the undo step is dropped); the caret ends after the inserted
    // text. False when nothing changed.
    bool Edit(size_t from, size_t to, std::u16string_view inserted, std::optional<EditKind> undoKind);
    void RecordUndo(size_t from, std::u16string removed, size_t insertedLength, EditKind kind);
    void MoveVertically(std::intptr_t lines);

    DWORD style_;
    int width_;
    int height_;
    std::u16string text_;
    // The lines are a cache of the text's layout, brought up to date by
    // LayOut(), also from the const calls that read them.
    mutable std::vector<EditLine> lines_;
    mutable std::vector<EditLine> fresh_;  // an edit's lines laid out again, kept for their storage
    // Set from a new text until LayOut(): the lines are those of laidText_,
    // the text last laid out.
    mutable bool layoutWaits_ = false;
    mutable std::u16string laidText_;
    size_t anchor_ = 0;
    size_t caret_ = 0;
    // The caret sits at the end of a wrapped line rather than at the start of
    // the next one; both are the same position in the text.
    mutable bool caretAfterWrap_ = false;
    mutable size_t firstLine_ = 0;
    // The program wrote at the end of the text while its layout waited: once
    // laid out, the first line is the one that shows the last line at the
    // bottom (where following the caret to the end leaves it, wherever the
    // view was before).
    mutable bool scrollToEnd_ = false;
    size_t limit_ = kDefaultLimit;
    std::optional<UndoStep> undo_;
    bool readOnly_;
    bool modified_ = false;
    bool formatLines_ = false;
    bool focused_ = false;
    uint64_t textRevision_ = 0;
    uint64_t changeCount_ = 0;
};

}  // namespace host

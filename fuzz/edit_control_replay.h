// The device's "edit" window fed an arbitrary sequence of its messages and
// keys. After every step the window must still describe itself consistently:
// the selection inside the text, the lines covering the text end to end,
// GetWindowTextLength equal to what WM_GETTEXT hands out, and the caret drawn
// in a cell of the view.
#pragma once

#include "byte_reader.h"
#include "device.h"
#include "host/controls/edit_control.h"
#include "host/base/phone.h"
#include "host/run/device_start.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace fuzz {

namespace edit_replay {

// A unit of the guard that no longer holds this value has been written by WM_GETTEXT past the
// capacity it was given.
constexpr WCHAR kUntouched = 0xBEEF;
constexpr std::size_t kGuardUnits = 4;
// An exclusive bound: ReadString draws its length with Below(48), so the longest string has 47
// units.
constexpr std::size_t kLongestString = 48;
// Longer inputs only repeat what shorter ones reach; this keeps every input fast.
constexpr std::size_t kMostSteps = 400;

// Units that mean something to the control, and a few that mean nothing.
constexpr char16_t kUnits[] = {u'a', u'b', u' ', u' ', u'\r', u'\n', u'\t', u'-', u'\x08', u'\x7F',
                               0x00E9, 0xD83D, 0xDE00, 0xFFFF, u'x', u'.'};
constexpr UINT kKeys[] = {VK_HOME, VK_END, VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, VK_BACK, VK_RETURN,
                          VK_DELETE, VK_PRIOR, VK_NEXT, VK_TAB, VK_ESCAPE, VK_F1};
// Bit n of the input's first byte turns on entry n, so a new order changes what a saved input
// means. With seven entries, bit 7 has no effect.
constexpr DWORD kStyleBits[] = {ES_MULTILINE, ES_AUTOVSCROLL, ES_AUTOHSCROLL, ES_READONLY,
                                WS_VSCROLL, ES_WANTRETURN, ES_NOHIDESEL};

inline LRESULT CALLBACK ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Takes one byte for the length, then one byte for each unit, or three when the unit is drawn from
// the full range. If the input ends midway, the remaining bytes read as zero and the string is
// filled out with 'a'.
inline std::u16string ReadString(ByteReader& in)
{
    std::u16string text;
    const std::size_t length = in.Below(kLongestString);
    for (std::size_t i = 0; i < length; ++i) {
        // A byte below 0xF0 picks by remainder of 16: 0x1A is 26, which gives entry 10, 0x00E9. In
        // the other branch the | 1 keeps the unit from being NUL, which would end the string early
        // for the messages that take c_str().
        const std::uint8_t unit = in.Byte();
        // Mostly the telling units; now and then any unit but NUL.
        text += unit < 0xF0 ? kUnits[unit % std::size(kUnits)] : static_cast<char16_t>(in.Word() | 1);
    }
    return text;
}

// A position for EM_SETSEL: mostly near the text, sometimes any 32-bit value.
inline LPARAM ReadPosition(ByteReader& in, std::size_t textLength)
{
    // The near range runs from -2 to one past the end plus one: for a text of 10 units, 0 gives -2
    // and 13 gives 11. The subtraction comes after the cast to a signed type, so it can go below
    // zero.
    const std::uint8_t how = in.Byte();
    if (how < 0xE0)
        return static_cast<LPARAM>(how % (textLength + 4)) - 2;
    // Going through a signed 32-bit value keeps the sign where LPARAM is wider: 0xFFFFFFFF arrives
    // as -1, not as a large positive number.
    return static_cast<LPARAM>(static_cast<std::int32_t>(in.Dword()));
}

// Asks for the text with the given capacity while the buffer really has kGuardUnits more. The
// count and the overrun flag are set whatever comes back, and the caller judges them; an
// impossible count gives an empty string instead of a read outside the buffer.
inline std::u16string TextOf(HWND edit, std::size_t capacity, LRESULT& copied, bool& overran)
{
    std::vector<WCHAR> buffer(capacity + kGuardUnits, kUntouched);
    copied = SendMessageW(edit, WM_GETTEXT, capacity, reinterpret_cast<LPARAM>(buffer.data()));
    overran = std::any_of(buffer.begin() + static_cast<std::ptrdiff_t>(capacity), buffer.end(),
                          [](WCHAR unit) { return unit != kUntouched; });
    // The count leaves out the NUL, so it must stay below the capacity. With capacity 0 the only
    // count accepted is 0, hence the max with 1.
    if (copied < 0 || static_cast<std::size_t>(copied) >= std::max<std::size_t>(capacity, 1))
        return {};
    return std::u16string(buffer.data(), static_cast<std::size_t>(copied));
}

// Returns the first inconsistency found, or an empty string. The order matters: the window and its
// model are established before anything is read through them. The replay runs it once before the
// first step and again after each step whose own answer was right.
inline std::string CheckWindow(HWND edit)
{
    if (!IsWindow(edit))
        return "the edit window is gone";
    const host::EditModel* model = host::FindEditModel(edit);
    if (!model)
        return "the edit window has no model";
    // A position equal to the size is valid, being the place after the last unit. Anchor and caret
    // may stand in either order, but the selection's start and end may not.
    const std::size_t size = model->Text().size();
    if (model->Anchor() > size || model->Caret() > size || model->SelectionStart() > model->SelectionEnd() ||
        model->SelectionEnd() > size)
        return "selection " + std::to_string(model->Anchor()) + ".." + std::to_string(model->Caret()) +
               " in a text of " + std::to_string(size) + " units";

    // The lines cover the text in order, each followed by its break.
    const auto& lines = model->Lines();
    // Even an empty text must have one line. Without this test an empty text with no lines would
    // pass the walk below, since 0 is both the start and the size.
    if (lines.empty())
        return "no lines";
    std::size_t next = 0;
    // For example, a line of two units with a two-unit break, then a line of one unit: the second
    // must start at 4, and the walk ends at 5. A break length of 0 means the next line starts
    // right where this one ends.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].start != next || lines[i].End() + lines[i].breakLength > size)
            return "line " + std::to_string(i) + " at " + std::to_string(lines[i].start) + " (+" +
                   std::to_string(lines[i].length) + ", break " + std::to_string(lines[i].breakLength) +
                   ") where " + std::to_string(next) + " was next, text of " + std::to_string(size);
        next = lines[i].End() + lines[i].breakLength;
    }
    // The walk shows only that there is no gap or overlap; this catches text left over after the
    // last line.
    if (next != size)
        return "the lines end at " + std::to_string(next) + " in a text of " + std::to_string(size);
    // The line messages agree with the lines.
    if (SendMessageW(edit, EM_GETLINECOUNT, 0, 0) != static_cast<LRESULT>(lines.size()))
        return "EM_GETLINECOUNT " + std::to_string(SendMessageW(edit, EM_GETLINECOUNT, 0, 0)) + " for " +
               std::to_string(lines.size()) + " lines";
    // Both directions are asked: line to first position and back. The position where one line ends
    // without a break and the next begins must count as the next line's.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const LRESULT index = SendMessageW(edit, EM_LINEINDEX, i, 0);
        const LRESULT line = SendMessageW(edit, EM_LINEFROMCHAR, lines[i].start, 0);
        if (index != static_cast<LRESULT>(lines[i].start) || line != static_cast<LRESULT>(i))
            return "line " + std::to_string(i) + " starts at " + std::to_string(lines[i].start) + ": EM_LINEINDEX " +
                   std::to_string(index) + ", EM_LINEFROMCHAR of its start " + std::to_string(line);
    }
    if (model->VisibleRows().size() > static_cast<std::size_t>(model->Rows()))
        return std::to_string(model->VisibleRows().size()) + " rows shown in a view of " +
               std::to_string(model->Rows());
    // The thumb is checked only when the bar is needed. In a view of 5 rows, size 2 at position 3
    // just fits, and at position 4 it does not.
    if (const host::EditScrollBar bar = model->ScrollBar();
        bar.needed && (bar.size < 1 || bar.position < 0 || bar.position + bar.size > model->Rows()))
        return "scroll thumb at " + std::to_string(bar.position) + " (+" + std::to_string(bar.size) +
               ") in a bar of " + std::to_string(model->Rows());
    if (model->FirstVisibleLine() >= lines.size())
        return "first visible line " + std::to_string(model->FirstVisibleLine()) + " of " +
               std::to_string(lines.size());

    // Compared with the window text, not with Text(): after EM_FMTLINES the text handed out can
    // also hold soft line breaks, so the two lengths may differ.
    const int length = GetWindowTextLengthW(edit);
    if (length < 0 || static_cast<std::size_t>(length) != model->WindowTextLength())
        return "GetWindowTextLength " + std::to_string(length) + " for window text of " +
               std::to_string(model->WindowTextLength());
    LRESULT copied = 0;
    bool overran = false;
    // One unit more than the length leaves room for the NUL, so the whole text must come back and
    // not a shortened one.
    const std::u16string text = TextOf(edit, static_cast<std::size_t>(length) + 1, copied, overran);
    if (overran || copied != length || text != model->WindowText())
        return "WM_GETTEXT gave " + std::to_string(copied) + " units for a length of " + std::to_string(length);

    // With no caret cell there is nothing to check.
    if (const auto cell = model->CaretCell()) {
        if (cell->column < 0 || cell->column >= model->TextWidth() || cell->row < 0 || cell->row >= model->Rows())
            return "caret in cell (" + std::to_string(cell->column) + ", " + std::to_string(cell->row) +
                   ") of a view of " + std::to_string(model->TextWidth()) + " by " + std::to_string(model->Rows());
    }
    return {};
}

// What kind of change a step asked for.
enum class Outcome { Other, Typed, Replaced };

// Typing and EM_REPLACESEL grow the text only up to the limit, and nothing
// a person types changes a read-only control.
inline std::string CheckEdit(const host::EditModel& model, Outcome outcome, const std::u16string& before,
                             bool readOnly, std::size_t limit)
{
    // A text already over the limit may stay so but not grow: with a limit of 5, a text of 20
    // units may end at up to 20, and one of 3 at up to 5. Steps marked Other, such as WM_SETTEXT
    // and EM_UNDO, are not held to this.
    const std::size_t size = model.Text().size();
    if (outcome != Outcome::Other && size > std::max(before.size(), limit))
        return "an edit grew the text from " + std::to_string(before.size()) + " to " + std::to_string(size) +
               " units past the limit of " + std::to_string(limit);
    // Only typing is held to read-only; a text put in by EM_REPLACESEL is accepted there.
    if (outcome == Outcome::Typed && readOnly && model.Text() != before)
        return "typing changed a read-only control";
    return {};
}

// One message or key from the input; empty unless its own answer is wrong.
inline std::string Step(HWND edit, ByteReader& in, Outcome& outcome)
{
    // Set before anything else, since the caller passes it in uninitialised and CheckEdit reads it
    // afterwards.
    outcome = Outcome::Other;
    const std::size_t textLength = static_cast<std::size_t>(std::max(GetWindowTextLengthW(edit), 0));
    // Values 0 to 10 have their own case and 11 falls to the default. Renumbering the cases
    // changes what saved inputs do.
    switch (in.Below(12)) {
    case 0: {
        outcome = Outcome::Typed;
        const std::uint8_t unit = in.Byte();
        SendMessageW(edit, WM_CHAR, unit < 0xF0 ? kUnits[unit % std::size(kUnits)] : in.Word(), 1);
        return {};
    }
    case 1:
        outcome = Outcome::Typed;
        SendMessageW(edit, WM_KEYDOWN, in.Pick(kKeys), 1);
        return {};
    case 2: {
        // The two reads are separate statements because the order in which call arguments are
        // evaluated is not fixed, and the same input must replay the same way. The start may lie
        // after the end.
        const LPARAM start = ReadPosition(in, textLength);
        const LPARAM end = ReadPosition(in, textLength);
        SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(start), end);
        return {};
    }
    case 3: {
        outcome = Outcome::Replaced;
        const bool undoable = in.Byte() & 1;
        const std::u16string text = ReadString(in);
        SendMessageW(edit, EM_REPLACESEL, undoable, reinterpret_cast<LPARAM>(text.c_str()));
        return {};
    }
    case 4: {
        const std::u16string text = ReadString(in);
        SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
        return {};
    }
    case 5:
        SendMessageW(edit, EM_UNDO, 0, 0);
        return {};
    case 6: {
        // The new limit counts from the next step on, as the replay reads the limit before it runs
        // a step.
        constexpr WPARAM kLimits[] = {0, 1, 2, 5, 16, 40, 0x7FFE, 0x7FFFFFFE, 0xFFFFFFFF};
        SendMessageW(edit, EM_LIMITTEXT, in.Pick(kLimits), 0);
        return {};
    }
    case 7:
        SendMessageW(edit, EM_FMTLINES, in.Byte() & 1, 0);
        return {};
    case 8: {
        // Sizes from none (and less) to wider than the phone's screen.
        const int width = static_cast<int>(in.Below(48)) - 2;
        const int height = static_cast<int>(in.Below(24)) - 2;
        MoveWindow(edit, 0, 0, width, height, TRUE);
        return {};
    }
    case 9: {
        // Runs from no room at all to two units more than the text, though a single byte picks it,
        // so it is at most 255.
        const std::size_t capacity = in.Below(textLength + 3);
        LRESULT copied = 0;
        bool overran = false;
        TextOf(edit, capacity, copied, overran);
        // The NUL takes one unit of the capacity: for 10 units of text, a capacity of 4 copies 3
        // and a capacity of 11 copies all 10.
        const auto expected = capacity == 0 ? 0 : std::min(textLength, capacity - 1);
        if (overran || copied != static_cast<LRESULT>(expected))
            return "WM_GETTEXT into " + std::to_string(capacity) + " units copied " + std::to_string(copied) +
                   " of " + std::to_string(textLength) + (overran ? ", past the buffer" : "");
        return {};
    }
    case 10:
        SetFocus((in.Byte() & 1) ? edit : GetParent(edit));
        return {};
    default:
        SendMessageW(edit, EM_SETREADONLY, in.Byte() & 1, 0);
        return {};
    }
}

}  // namespace edit_replay

// Empty when the window stayed sound through the whole sequence, else the
// step and what went wrong. The input: the style bits, the view's size, then
// the steps.
inline std::string ReplayEditControl(std::span<const std::uint8_t> input)
{
    using namespace edit_replay;
    // The fuzzer runs many inputs in one process, so each must start from a fresh device for its
    // result to depend on its own bytes alone.
    host::ResetDevice();
    const auto instance = reinterpret_cast<HINSTANCE>(0x400000);
    WNDCLASSW parentClass{};
    parentClass.lpfnWndProc = ParentProc;
    parentClass.hInstance = instance;
    parentClass.lpszClassName = u"FuzzParent";
    std::string fault;
    HWND parent = RegisterClassW(&parentClass) == 0
                      ? nullptr
                      : CreateWindowExW(0, u"FuzzParent", u"Parent", WS_VISIBLE, 0, 0, 32, 16, nullptr, nullptr,
                                        instance, nullptr);
    if (!parent)
        fault = "the parent window could not be made";

    ByteReader in(input);
    DWORD style = WS_CHILD | WS_VISIBLE;
    // An empty input still makes a window, with no extra styles and a size of 0 by 0, and checks
    // it once. A byte of 0x05 sets bits 0 and 2: ES_MULTILINE and ES_AUTOHSCROLL.
    const std::uint8_t styleBits = in.Byte();
    for (std::size_t bit = 0; bit < std::size(kStyleBits); ++bit) {
        if (styleBits & (1u << bit))
            style |= kStyleBits[bit];
    }
    const int width = static_cast<int>(in.Below(40));
    const int height = static_cast<int>(in.Below(20));
    HWND edit = fault.empty() ? CreateWindowExW(0, u"edit", u"", style, 0, 0, width, height, parent,
                                                reinterpret_cast<HMENU>(std::uintptr_t{101}), instance, nullptr)
                              : nullptr;
    if (fault.empty() && !edit)
        fault = "the edit window could not be made";
    if (fault.empty()) {
        SetFocus(edit);
        fault = CheckWindow(edit);
    }
    // Ends at the first fault, at the step limit or when the input is used up. The last step may
    // run out of bytes midway and then reads zeros.
    for (std::size_t step = 1; fault.empty() && step <= kMostSteps && !in.Empty(); ++step) {
        const host::EditModel* model = host::FindEditModel(edit);
        // The text is copied, and the style and limit are read, before the step, because the step
        // may change all three and CheckEdit needs them as they were.
        const std::u16string before = model->Text();
        const bool readOnly = (GetWindowLongW(edit, GWL_STYLE) & ES_READONLY) != 0;
        const std::size_t limit = model->Limit();
        Outcome outcome;
        fault = Step(edit, in, outcome);
        if (fault.empty())
            fault = CheckWindow(edit);
        // Must follow CheckWindow, which has just shown that the model exists; the pointer is
        // dereferenced here without a test of its own.
        if (fault.empty())
            fault = CheckEdit(*host::FindEditModel(edit), outcome, before, readOnly, limit);
        if (!fault.empty())
            fault = "step " + std::to_string(step) + ": " + fault;
    }
    // Reached with or without a fault, so the windows made here do not outlast the replay.
    host::ResetDevice();
    return fault;
}

}  // namespace fuzz

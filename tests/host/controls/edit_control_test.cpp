// The "edit" window class through the calls the program makes: creation,
// SetWindowTextW, GetWindowTextLengthW, EM_SETSEL, EM_REPLACESEL, and the keys
// and focus a person gives it.
#include "device.h"
#include "host/controls/edit_control.h"
#include "host/base/phone.h"
#include "host/run/device_start.h"
#include "host/windows/window_manager.h"

#include "support/shown_text.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Without ES_AUTOHSCROLL long lines wrap, and WS_VSCROLL takes one cell of the width: a view 32
// cells wide has 31 for text.
constexpr DWORD kReportStyle = WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_AUTOVSCROLL | ES_MULTILINE;


LRESULT CALLBACK ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Gives each test a fresh device with a visible parent window and one empty edit control in it.
// The device is reset on both sides of a test, so no window, class or focus passes from one to the
// next.
class EditControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come before the registration: every test registers the same class name, and
        // registering a name that is still taken fails.
        host::ResetDevice();
        WNDCLASSW parent{};
        parent.lpfnWndProc = ParentProc;
        parent.hInstance = Instance();
        parent.lpszClassName = u"EditTestParent";
        ASSERT_NE(RegisterClassW(&parent), 0);
        parent_ = CreateWindowExW(0, u"EditTestParent", u"Estimator", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, NULL, NULL, Instance(), NULL);
        ASSERT_NE(parent_, nullptr);
        view_ = CreateView(NULL);
        ASSERT_NE(view_, nullptr);
    }

    void TearDown() override { host::ResetDevice(); }

    static HINSTANCE Instance() { return reinterpret_cast<HINSTANCE>(0x400000); }

    // Makes an edit control 32 cells wide and 14 rows high under parent_, which must already
    // exist. For a child window the menu parameter carries the control's identifier, hence the
    // cast.
    HWND CreateView(LPCWSTR text, DWORD style = kReportStyle)
    {
        return CreateWindowExW(0, TEXT("edit"), text, style, 0, 0, 32, 14, parent_,
                               reinterpret_cast<HMENU>(static_cast<UINT_PTR>(101)), Instance(), NULL);
    }

    std::u16string Text(HWND view) const
    {
        // One unit more than the length, since GetWindowTextW writes a NUL and counts it in the
        // size given. The text is then cut to the units copied, which leaves the NUL out.
        std::u16string text(static_cast<size_t>(GetWindowTextLengthW(view)) + 1, u'\0');
        int copied = GetWindowTextW(view, text.data(), static_cast<int>(text.size()));
        text.resize(static_cast<size_t>(copied));
        return text;
    }

    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        return SendMessageW(view_, message, wParam, lParam);
    }

    // The program's append: to the end of the text, wherever the caret was.
    void Append(const char16_t* piece) const
    {
        // The length is asked for again at each append; given as both ends of the selection it
        // leaves nothing selected, so the replacement only inserts.
        int length = GetWindowTextLengthW(view_);
        Send(EM_SETSEL, static_cast<WPARAM>(length), length);
        Send(EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(piece));
    }

    // The view must still exist, as the result of Find is used without a check.
    bool NeedsPaint() const { return host::Windows().Find(view_)->needsPaint; }

    HWND parent_ = nullptr;
    HWND view_ = nullptr;
};

// lineIndexes holds the offset at which each line starts; its size serves as the first line number
// past the end.
struct SetTextCase {
    std::u16string text;
    int length;
    int lineCount;
    std::vector<int> lineIndexes;
};

TEST_F(EditControlTest, SetWindowTextBreaksLinesOnlyAtCrLf)
{
    // Offsets count both units of a break: in "a\r\nb\r\nc" the lines start at 0, 3 and 6, and the
    // length is 7.
    const SetTextCase cases[] = {
        {u"a\nb\nc", 5, 1, {0}},  // a lone LF is a character, as on the device
        {u"a\r\nb\r\nc", 7, 3, {0, 3, 6}},
        {u"a\rb", 3, 1, {0}},
        {u"a\r\r\nb", 5, 2, {0, 4}},  // CR CR LF is one break
        {u"x\r\n", 3, 2, {0, 3}},     // the empty last line counts
        {u"", 0, 1, {0}},
    };
    for (const SetTextCase& c : cases) {
        ASSERT_TRUE(SetWindowTextW(view_, c.text.c_str())) << Shown(c.text);
        EXPECT_EQ(GetWindowTextLengthW(view_), c.length) << Shown(c.text);
        EXPECT_EQ(Shown(Text(view_)), Shown(c.text));
        EXPECT_EQ(Send(EM_GETLINECOUNT), c.lineCount) << Shown(c.text);
        for (size_t line = 0; line < c.lineIndexes.size(); ++line)
            EXPECT_EQ(Send(EM_LINEINDEX, line), c.lineIndexes[line]) << Shown(c.text) << " line " << line;
        EXPECT_EQ(Send(EM_LINEINDEX, c.lineIndexes.size()), -1) << Shown(c.text) << " past the last line";
    }
}

// The pieces are appended one by one, and the expected text and line count are those after the
// last.
struct AppendCase {
    std::u16string text;
    std::vector<std::u16string> pieces;
    std::u16string expected;
    int lineCount;
};

TEST_F(EditControlTest, AppendPutsEachPieceAtTheEnd)
{
    const AppendCase cases[] = {
        {u"line1\r\n", {u"line2\r\n"}, u"line1\r\nline2\r\n", 3},
        {u"", {u"Battery 80%"}, u"Battery 80%", 1},
        {u"", {u"a", u"\r\n", u"b"}, u"a\r\nb", 2},
        {u"x\ny", {u"\r\nz"}, u"x\ny\r\nz", 2},
    };
    for (const AppendCase& c : cases) {
        SetWindowTextW(view_, c.text.c_str());
        Send(EM_SETSEL, 0, 0);  // the caret elsewhere first
        for (const std::u16string& piece : c.pieces)
            Append(piece.c_str());
        auto length = static_cast<DWORD>(c.expected.size());
        EXPECT_EQ(Shown(Text(view_)), Shown(c.expected)) << "appending to " << Shown(c.text);
        EXPECT_EQ(GetWindowTextLengthW(view_), static_cast<int>(length)) << "appending to " << Shown(c.text);
        EXPECT_EQ(Send(EM_GETLINECOUNT), c.lineCount) << "appending to " << Shown(c.text);
        // Neither is a length used in the cases, so a message that left the pointers unwritten
        // would be noticed.
        DWORD start = 99, end = 99;
        LRESULT selection = Send(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        // The answer packs the start in the low word and the end in the high one. After "a\r\nb"
        // both are 4: an empty selection behind the last piece.
        EXPECT_EQ(selection, MAKELONG(length, length)) << "appending to " << Shown(c.text);
        EXPECT_EQ(start, length) << "appending to " << Shown(c.text);
        EXPECT_EQ(end, length) << "appending to " << Shown(c.text);
    }
}

TEST_F(EditControlTest, SelectionMessages)
{
    // Twelve units: "hello" is 0 to 5, the break 5 to 7 and "world" 7 to 12.
    SetWindowTextW(view_, u"hello\r\nworld");
    Send(EM_SETSEL, 0, -1);
    EXPECT_EQ(Send(EM_GETSEL), MAKELONG(0, 12));
    // The device's INTs: -1 however the caller widened it.
    Send(EM_SETSEL, 0xFFFFFFFFu, 0);
    // A start of -1 drops the selection and leaves the caret where it was, here at 12 from
    // selecting everything.
    EXPECT_EQ(Send(EM_GETSEL), MAKELONG(12, 12));
    Send(EM_SETSEL, 7, 2);
    // The ends were given backwards, but EM_GETSEL answers with the smaller one first.
    EXPECT_EQ(Send(EM_GETSEL), MAKELONG(2, 7));
    EXPECT_EQ(Send(EM_LINEFROMCHAR, static_cast<WPARAM>(-1)), 0);
    // The parameter is a character position and not a line number: 8 lies in "world", which has
    // five units.
    EXPECT_EQ(Send(EM_LINELENGTH, 8), 5);
    Send(EM_SETSEL, 100, 100);
    EXPECT_EQ(Send(EM_GETSEL), MAKELONG(12, 12));
    Send(EM_SETSEL, static_cast<WPARAM>(-1), 0);
    EXPECT_EQ(Send(EM_GETSEL), MAKELONG(12, 12));
    EXPECT_EQ(Send(EM_GETSEL, 0, 0), MAKELONG(12, 12)) << "null pointers are allowed";

    // Replacing: the caret lands after the new text.
    Send(EM_SETSEL, 5, 7);
    // Units 5 to 7 are the CR LF, so this joins the two lines. The new text is two units long as
    // well, which puts the caret at 5 + 2 = 7.
    Send(EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(u", "));
    EXPECT_EQ(Shown(Text(view_)), Shown(u"hello, world"));
    EXPECT_EQ(Send(EM_GETSEL), MAKELONG(7, 7));
    Send(EM_REPLACESEL, FALSE, 0);
    EXPECT_EQ(Shown(Text(view_)), Shown(u"hello, world")) << "a null text inserts nothing";
}

TEST_F(EditControlTest, UndoThroughMessages)
{
    SetWindowTextW(view_, u"abc");
    Send(EM_SETSEL, 3, 3);
    Send(EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(u"def"));
    // The wParam of EM_REPLACESEL says whether the change can be undone; FALSE leaves nothing to
    // take back.
    EXPECT_EQ(Send(EM_CANUNDO), FALSE);
    EXPECT_EQ(Send(EM_UNDO), FALSE);
    EXPECT_EQ(Text(view_), u"abcdef");

    Send(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"ghi"));
    EXPECT_EQ(Send(EM_CANUNDO), TRUE);
    EXPECT_EQ(Send(EM_UNDO), TRUE);
    EXPECT_EQ(Text(view_), u"abcdef");

    Send(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"ghi"));
    // Setting a whole new text forgets the undo and takes the selection and the view back to the
    // start.
    SetWindowTextW(view_, u"new");
    EXPECT_EQ(Send(EM_CANUNDO), FALSE);
    EXPECT_EQ(Send(EM_GETSEL), MAKELONG(0, 0));
    EXPECT_EQ(Send(EM_GETFIRSTVISIBLELINE), 0);
}

TEST_F(EditControlTest, TextMessages)
{
    SetWindowTextW(view_, u"abcdef");
    // Filled with a visible character, so that the checks depend on the NUL the control writes and
    // not on one already there.
    WCHAR buffer[8] = {u'#', u'#', u'#', u'#', u'#', u'#', u'#', u'#'};
    // The size counts the NUL: four units hold three characters, and the answer is 3.
    EXPECT_EQ(Send(WM_GETTEXT, 4, reinterpret_cast<LPARAM>(buffer)), 3);
    EXPECT_EQ(std::u16string(buffer), u"abc");
    // Room for the NUL alone: nothing is copied, yet the buffer becomes an empty string.
    EXPECT_EQ(GetWindowTextW(view_, buffer, 1), 0);
    EXPECT_EQ(buffer[0], u'\0');
    EXPECT_EQ(Send(WM_GETTEXT, 0, reinterpret_cast<LPARAM>(buffer)), 0);
    EXPECT_EQ(Send(WM_GETTEXT, 8, 0), 0);
    EXPECT_TRUE(SetWindowTextW(view_, NULL));
    EXPECT_EQ(GetWindowTextLengthW(view_), 0);

    // EM_GETLINE: the first WORD is the buffer's size; no NUL is added.
    SetWindowTextW(view_, u"first\r\nsecond");
    // The size is read from the buffer before the line overwrites it, so it must be set anew for
    // each call. With 3, "second" is cut to "sec".
    buffer[0] = 3;
    EXPECT_EQ(Send(EM_GETLINE, 1, reinterpret_cast<LPARAM>(buffer)), 3);
    EXPECT_EQ(std::u16string(buffer, 3), u"sec");
    buffer[0] = 8;
    EXPECT_EQ(Send(EM_GETLINE, 2, reinterpret_cast<LPARAM>(buffer)), 0);

    // Soft breaks appear in the text only when asked for, and the length says so.
    SetWindowTextW(view_, u"aaaaaaaaa bbbbbbbbb ccccccccc ddddddddd");
    EXPECT_EQ(Send(EM_FMTLINES, TRUE), TRUE);
    // The text is 39 units for 31 cells, so it wraps after the third space, at 30. The soft break
    // adds CR CR LF: 39 + 3 = 42.
    EXPECT_EQ(Shown(Text(view_)), Shown(u"aaaaaaaaa bbbbbbbbb ccccccccc \r\r\nddddddddd"));
    EXPECT_EQ(GetWindowTextLengthW(view_), 42);
    EXPECT_EQ(Send(EM_GETLINECOUNT), 2);
    EXPECT_EQ(Send(EM_FMTLINES, FALSE), FALSE);
    EXPECT_EQ(GetWindowTextLengthW(view_), 39);
}

TEST_F(EditControlTest, LimitMessages)
{
    EXPECT_EQ(Send(EM_GETLIMITTEXT), 30000);
    Send(EM_LIMITTEXT, 5);
    EXPECT_EQ(Send(EM_GETLIMITTEXT), 5);
    // The view is empty, so the limit leaves room for five units and the rest of the insertion is
    // cut off.
    Send(EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(u"0123456789"));
    EXPECT_EQ(Text(view_), u"01234");
    SetWindowTextW(view_, u"0123456789");
    EXPECT_EQ(Text(view_), u"0123456789") << "WM_SETTEXT is not held to the limit";
    Send(EM_LIMITTEXT, 0);
    // Zero does not forbid text: a multi-line control takes it as a request for this limit.
    EXPECT_EQ(Send(EM_GETLIMITTEXT), 0xFFFF);
}

TEST_F(EditControlTest, CreationTextAndSize)
{
    HWND other = CreateView(u"first\r\nsecond");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(Shown(Text(other)), Shown(u"first\r\nsecond"));
    const host::EditModel* model = host::FindEditModel(other);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->Width(), 32);
    EXPECT_EQ(model->Rows(), 14);
    EXPECT_EQ(host::FindEditModel(parent_), nullptr);

    // Eleven cells less the one for the scroll bar leave ten for text. The model found before the
    // move shows the new size.
    MoveWindow(other, 0, 0, 11, 3, TRUE);
    EXPECT_EQ(model->TextWidth(), 10);
    EXPECT_EQ(model->Rows(), 3);

    // The model goes with its window, so the pointer taken above must not be used from here on.
    EXPECT_TRUE(DestroyWindow(other));
    EXPECT_EQ(host::FindEditModel(other), nullptr);
    // A living control would answer at least 1, as even an empty text has one line; 0 means that
    // no control took the message.
    EXPECT_EQ(SendMessageW(other, EM_GETLINECOUNT, 0, 0), 0);

    HWND readOnly = CreateView(u"fixed", kReportStyle | ES_READONLY);
    SendMessageW(readOnly, WM_CHAR, u'x', 0);
    EXPECT_EQ(Text(readOnly), u"fixed");
    // Clears the style bit as well, so GetWindowLongW and the control agree on whether typing is
    // taken.
    SendMessageW(readOnly, EM_SETREADONLY, FALSE, 0);
    EXPECT_EQ(GetWindowLongW(readOnly, GWL_STYLE) & ES_READONLY, 0);
    SendMessageW(readOnly, WM_CHAR, u'x', 0);
    // The caret was still at the start, so the character lands before the text.
    EXPECT_EQ(Text(readOnly), u"xfixed");
}

TEST_F(EditControlTest, TypingRedrawsOnlyWhatChanged)
{
    SetFocus(view_);
    const host::EditModel* model = host::FindEditModel(view_);
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(model->Focused());
    EXPECT_NE(model->CaretCell(), std::nullopt);

    // Painting clears the pending repaint, so the next check sees only what the key causes.
    UpdateWindow(view_);
    // The caret is at the start of an empty text and has nowhere to go.
    Send(WM_KEYDOWN, VK_LEFT);
    EXPECT_FALSE(NeedsPaint()) << "a key that moves nothing draws nothing";
    for (char16_t c : std::u16string(u"ab\rc"))
        Send(WM_CHAR, c);
    EXPECT_TRUE(NeedsPaint());
    // The typed carriage return went in as CR LF.
    EXPECT_EQ(Shown(Text(view_)), Shown(u"ab\r\nc"));

    Send(WM_KEYDOWN, VK_HOME);
    // Home put the caret at the start of the second line, so one Backspace takes out both units of
    // the break.
    Send(WM_CHAR, u'\b');
    EXPECT_EQ(Shown(Text(view_)), Shown(u"abc"));
    Send(WM_KEYDOWN, VK_END);
    Send(WM_KEYDOWN, VK_LEFT);
    // End and Left put the caret at 2, before the "c", which Delete removes.
    Send(WM_KEYDOWN, VK_DELETE);
    EXPECT_EQ(Shown(Text(view_)), Shown(u"ab"));
    EXPECT_EQ(Send(EM_GETMODIFY), TRUE);

    // Paints what the typing left to draw, so that the repaint checked below comes from losing the
    // focus.
    UpdateWindow(view_);
    SetFocus(parent_);
    EXPECT_FALSE(model->Focused());
    EXPECT_EQ(model->CaretCell(), std::nullopt);
    EXPECT_TRUE(NeedsPaint()) << "the caret went away";
}

TEST_F(EditControlTest, AppendingMoreThanAViewScrollsToTheEnd)
{
    // Each line is 24 characters and fits the 31 cells, so none wraps; the last break leaves an
    // empty line, which makes 21.
    for (int i = 0; i < 20; ++i)
        Append(u"Estimated time left: 4 h\r\n");
    EXPECT_EQ(Send(EM_GETLINECOUNT), 21);
    EXPECT_EQ(Send(EM_GETFIRSTVISIBLELINE), 21 - 14);
    const host::EditModel* model = host::FindEditModel(view_);
    // The thumb is 9 of the 14 rows, 14 * 14 / 21 rounded down, and starts at row 5, so it ends at
    // the bottom: 5 + 9 = 14.
    EXPECT_EQ(model->ScrollBar(), (host::EditScrollBar{true, true, 5, 9}));
}

}  // namespace

// What the phone's screen shows of the flags a program passes: a soft-key bar
// asked for hidden is not drawn, and a message box shows its icon's kind.
#include "device.h"
#include "host/controls/message_box.h"
#include "host/base/phone.h"
#include "host/resources/module.h"
#include "host/resources/program_image.h"
#include "host/run/device_start.h"
#include "host/controls/phone_painter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Calls the phone's window functions with different flags and reads the painted screen back as
// text, so each check is a search for a word in the picture. The fixture supplies a loaded module
// and a visible window, and the tests put a menu bar or a message box on them. Both tests call
// SetUp again for each case, which resets the device first. A message box holds its caller until
// answered, so its picture is taken from inside the phone's event wait.
LRESULT CALLBACK PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

class PhonePictureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::ResetDevice();
        instance_ = *host::LoadModule(host::ProgramImage());
        WNDCLASSW wc{};
        wc.lpfnWndProc = PlainProc;
        wc.hInstance = instance_;
        wc.lpszClassName = u"plain";
        ASSERT_NE(RegisterClassW(&wc), 0);
        window_ = CreateWindowExW(0, u"plain", u"Plain", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, NULL, NULL, instance_, NULL);
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override
    {
        // A test's watcher is a local that is gone by now, so the phone must drop its pointer
        // before the reset.
        host::Phone().SetEvents(nullptr);
        host::ResetDevice();
    }

    HINSTANCE instance_ = nullptr;
    HWND window_ = nullptr;
};

// The last row of the screen, where the bar is.
std::string BottomRow(const host::CellPicture& picture)
{
    std::string text = picture.Text();
    // Trailing newlines go first, or the last row would read as empty: "a\nbar\n" becomes "a\nbar"
    // and gives "bar".
    text.erase(text.find_last_not_of('\n') + 1);
    return text.substr(text.find_last_of('\n') + 1);
}

TEST_F(PhonePictureTest, ABarAskedForHiddenIsNotDrawn)
{
    for (DWORD flags : {DWORD{0}, DWORD{SHCMBF_HIDDEN}}) {
        SetUp();
        SHMENUBARINFO mbi{};
        mbi.cbSize = sizeof mbi;
        mbi.hwndParent = window_;
        mbi.dwFlags = flags;
        mbi.nToolBarId = 102;  // the program's soft-key bar
        mbi.hInstRes = instance_;
        ASSERT_TRUE(SHCreateMenuBar(&mbi));
        EXPECT_EQ(IsWindowVisible(mbi.hwndMB) != FALSE, flags == 0) << "flags " << flags;
        const std::string bottom = BottomRow(host::PhonePainter().Paint({true}));
        EXPECT_EQ(bottom.find("Refresh") != std::string::npos, flags == 0) << "flags " << flags << ": " << bottom;
    }
}

// Paints the screen while the box is up, then answers it.
class BoxWatcher : public host::EventSource {
public:
    void Wait(std::optional<uint64_t>) override
    {
        if (host::OpenMessageBox()) {
            picture = host::PhonePainter().Paint({true}).Text();
            host::DismissMessageBox();
            return;
        }
        ADD_FAILURE() << "no box to answer";
        // The quit message ends a wait that no box would end, so the test fails instead of
        // hanging.
        PostQuitMessage(1);
    }
    std::string picture;
};

TEST_F(PhonePictureTest, AMessageBoxShowsTheKindOfItsIcon)
{
    struct Case {
        UINT type;
        const char* kind;  // null: none shown
    };
    const Case cases[] = {{MB_OK, nullptr},
                          {MB_ICONERROR, "error"},
                          {MB_ICONWARNING, "warning"},
                          {MB_ICONINFORMATION, "info"},
                          {MB_ICONQUESTION | MB_OKCANCEL, "question"}};
    for (const Case& c : cases) {
        SetUp();
        BoxWatcher watcher;
        host::Phone().SetEvents(&watcher);
        // Dismissing must give IDOK for the OK/Cancel box too.
        EXPECT_EQ(MessageBoxW(window_, u"Text", u"Caption", c.type), IDOK);
        host::Phone().SetEvents(nullptr);
        // All four words are looked for each time, so a wrong or second kind fails as well, and
        // MB_OK must show none.
        for (const char* kind : {"error", "warning", "info", "question"})
            EXPECT_EQ(watcher.picture.find(kind) != std::string::npos, c.kind && std::string(c.kind) == kind)
                << "type 0x" << std::hex << c.type << ", looking for " << kind << ":\n" << watcher.picture;
    }
}

}  // namespace

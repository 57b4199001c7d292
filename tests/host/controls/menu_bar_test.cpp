// SHCreateMenuBar as a Smartphone's shell answers it: the requests it
// refuses, and where the bar it makes lies over its window.
#include "device.h"
#include "host/controls/soft_key_bar.h"
#include "host/run/device_start.h"

#include <gtest/gtest.h>

namespace {

// Each test starts from a reset device and one visible owner window that leaves its messages to
// DefWindowProcW, so the window adds no behaviour of its own when a bar appears. A test takes a
// request for an empty bar, changes it if needed and hands it to SHCreateMenuBar, then reads the
// outcome from the return value, hwndMB and the window rectangles.
LRESULT CALLBACK PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

class MenuBar : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::ResetDevice();
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = PlainProc;
        windowClass.hInstance = kProgram;
        windowClass.lpszClassName = u"Owner";
        ASSERT_NE(RegisterClassW(&windowClass), 0);
        owner_ = CreateWindowExW(0, u"Owner", u"Owner", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                 CW_USEDEFAULT, NULL, NULL, kProgram, NULL);
        ASSERT_NE(owner_, nullptr);
    }
    void TearDown() override { host::ResetDevice(); }

    // Zero-filling leaves both image fields at 0 and hwndMB null, so a non-null hwndMB afterwards
    // must have come from the call.
    SHMENUBARINFO Request() const
    {
        SHMENUBARINFO request{};
        request.cbSize = sizeof(request);
        request.hwndParent = owner_;
        request.dwFlags = SHCMBF_EMPTYBAR;
        return request;
    }

    static inline const HINSTANCE kProgram = reinterpret_cast<HINSTANCE>(static_cast<ULONG_PTR>(0x400000));
    HWND owner_ = nullptr;
};

TEST_F(MenuBar, ABarWithImagesIsRefusedAsOnASmartphone)
{
    struct Case {
        const char* name;
        int bmpId;
        int bmpImages;
        bool made;
    };
    // Either image field alone is enough for refusal: 201 with 0 images fails, and so does id 0
    // with 4.
    for (Case c : {Case{"no images", 0, 0, true}, Case{"a bitmap id", 201, 0, false},
                   Case{"a count of images", 0, 4, false}, Case{"both", 201, 4, false}}) {
        SHMENUBARINFO request = Request();
        request.nBmpId = c.bmpId;
        request.cBmpImages = c.bmpImages;
        // Clears any code left by an earlier case, so the check below sees only this call's error.
        SetLastError(0);
        EXPECT_EQ(SHCreateMenuBar(&request) != FALSE, c.made) << c.name;
        EXPECT_EQ(request.hwndMB != nullptr, c.made) << c.name;
        if (!c.made) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << c.name;
        }
        // The cases share one owner, so a bar must go before the next request.
        if (request.hwndMB)
            DestroyWindow(request.hwndMB);
    }
}

TEST_F(MenuBar, TheBarLiesOverTheBottomOfAWindowThatLeftItsSizeToTheSystem)
{
    RECT before{};
    ASSERT_TRUE(GetClientRect(owner_, &before));
    SHMENUBARINFO request = Request();
    ASSERT_TRUE(SHCreateMenuBar(&request));

    RECT client{}, window{}, bar{};
    ASSERT_TRUE(GetClientRect(owner_, &client));
    // Both window rectangles are in screen coordinates, so their edges compare directly; client
    // rectangles start at 0,0 and are compared only with each other.
    ASSERT_TRUE(GetWindowRect(owner_, &window));
    ASSERT_TRUE(GetWindowRect(request.hwndMB, &bar));
    EXPECT_EQ(client.bottom, before.bottom) << "the window is not resized for the bar: the program resizes it";
    EXPECT_EQ(bar.bottom, window.bottom) << "the bar is at the window's bottom edge";
    // Rules out a bar of zero height, which would still pass the bottom-edge check.
    EXPECT_GT(bar.bottom, bar.top);
    EXPECT_EQ(bar.left, window.left);
    EXPECT_EQ(bar.right, window.right);
}

}  // namespace

/*
 * Copies a window's pixels into memory and measures how a key's label stands out in them. Both
 * captures share one routine that owns the bitmap and device contexts, and differ only in the
 * drawing step they pass to it. The picture that comes back is what the key measurement reads.
 */
#include "window_capture.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

// Draws into a 32-bit picture of the window's size.
template <typename Draw>
std::optional<WindowPicture> Capture(HWND window, Draw draw)
{
    RECT area{};
    if (!GetWindowRect(window, &area) || area.right <= area.left || area.bottom <= area.top)
        return std::nullopt;
    WindowPicture picture;
    picture.width = area.right - area.left;
    picture.height = area.bottom - area.top;

    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = picture.width;
    format.bmiHeader.biHeight = -picture.height;  // top row first
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;

    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool drawn = false;
    if (memory && bitmap && bits) {
        HGDIOBJ previous = SelectObject(memory, bitmap);
        drawn = draw(memory, screen, area);
        // GDI may batch drawing calls, so they are flushed before the bitmap's memory is read
        // directly.
        GdiFlush();
        picture.pixels.resize(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height));
        std::memcpy(picture.pixels.data(), bits, picture.pixels.size() * sizeof(std::uint32_t));
        // The top byte of a BI_RGB pixel carries no colour; clearing it lets equal colours compare
        // equal.
        for (std::uint32_t& pixel : picture.pixels)
            pixel &= 0x00FFFFFF;
        // A bitmap cannot be deleted while it is selected into a device context.
        SelectObject(memory, previous);
    }
    if (bitmap)
        DeleteObject(bitmap);
    if (memory)
        DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (!drawn)
        return std::nullopt;
    return picture;
}

}  // namespace

std::optional<WindowPicture> CaptureWindow(HWND window)
{
    return Capture(window, [window](HDC memory, HDC, const RECT&) { return PrintWindow(window, memory, 0) != FALSE; });
}

std::optional<WindowPicture> CaptureScreenOf(HWND window)
{
    // Copies by screen position, so anything covering the window is captured too.
    return Capture(window, [](HDC memory, HDC screen, const RECT& area) {
        return BitBlt(memory, 0, 0, area.right - area.left, area.bottom - area.top, screen, area.left, area.top,
                      SRCCOPY) != FALSE;
    });
}

KeyContrast ExamineKey(const WindowPicture& picture, RECT key)
{
    KeyContrast contrast;
    std::map<std::uint32_t, int> colours;
    for (std::uint32_t pixel : picture.pixels)
        colours[pixel]++;
    contrast.colours = colours.size();

    // At() does not check bounds, so the key is clipped to the picture. A key wholly outside
    // leaves both loops empty and examined at 0.
    key.left = std::max(key.left, LONG{0});
    key.top = std::max(key.top, LONG{0});
    key.right = std::min(key.right, static_cast<LONG>(picture.width));
    key.bottom = std::min(key.bottom, static_cast<LONG>(picture.height));
    std::map<std::uint32_t, int> face;
    for (LONG y = key.top; y < key.bottom; ++y)
        for (LONG x = key.left; x < key.right; ++x)
            face[picture.At(x, y)]++;
    int most = 0;
    // On a tie the lowest colour value wins, since the map is ordered and the comparison strict.
    for (const auto& [colour, count] : face)
        if (count > most)
            contrast.face = colour, most = count;

    // Skips a quarter at each edge: a 40 by 20 key at the origin examines x 10 to 29 and y 5 to
    // 14, 200 pixels.
    const LONG width = key.right - key.left, height = key.bottom - key.top;
    for (LONG y = key.top + height / 4; y < key.bottom - height / 4; ++y)
        for (LONG x = key.left + width / 4; x < key.right - width / 4; ++x, ++contrast.examined)
            contrast.differing += picture.At(x, y) != contrast.face;
    return contrast;
}

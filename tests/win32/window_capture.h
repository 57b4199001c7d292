// A window's picture as the window itself draws it (PrintWindow into a
// 32-bit bitmap), to check what a user would see rather than what the
// window's properties say.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <vector>

struct WindowPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, row by row from the top

    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// Nullopt if the window has no area or could not be drawn.
std::optional<WindowPicture> CaptureWindow(HWND window);

// What the screen shows where the window is (BitBlt from the screen): a
// window of another process, whose own drawing cannot be asked for a
// picture across the process boundary.
std::optional<WindowPicture> CaptureScreenOf(HWND window);

// How a key of a captured bar stands out: the picture's number of colours,
// the key face's colour (its commonest) and how many pixels of the key's
// middle, where its label is drawn, differ from it.
struct KeyContrast {
    std::size_t colours = 0;
    std::uint32_t face = 0;
    int differing = 0;
    int examined = 0;
};
// The key's rectangle is given in the picture's coordinates.
KeyContrast ExamineKey(const WindowPicture& picture, RECT key);

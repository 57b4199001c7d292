// What the phone's screen shows, as a grid of character cells: the title
// line, the host's status line under it, the windows of the work area and
// the soft-key bar, with the caret. Built from the window records alone, so
// any front end (the terminal, a test) can show it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace host {

enum class CellStyle : unsigned char { Plain, Inverse, Dim };

struct PictureRow {
    std::u32string text;
    std::vector<CellStyle> styles;  // one a cell of text
    bool operator==(const PictureRow&) const = default;
};

struct PictureCursor {
    int row = 0;
    int column = 0;
    bool operator==(const PictureCursor&) const = default;
};

struct PhonePicture {
    std::vector<PictureRow> rows;
    std::optional<PictureCursor> cursor;
    bool operator==(const PhonePicture&) const = default;

    // The rows as plain text, one a line (for tests and captures).
    std::string Text() const;
};

struct PictureOptions {
    std::string statusLine;
    bool unicode = true;  // box-drawing and block characters; ASCII otherwise
};

// The phone's screen as it stands now.
PhonePicture PaintPhone(const PictureOptions& options);

}  // namespace host

// The steps of laying out the edit control's text that the model also takes
// when it lays out again only the lines an edit touched (edit_lines.cpp).
#pragma once

#include "host/controls/edit_model.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace host::edit_lines {

bool IsHighSurrogate(char16_t c);
bool IsLowSurrogate(char16_t c);
// Where the character after the one at i starts (a surrogate pair is one).
size_t NextCharacter(std::u16string_view text, size_t i);
// The cells the character at i takes on the screen.
size_t CellsAt(std::u16string_view text, size_t i);
// The visual line that starts at `start`, wrapped at `width`.
EditLine NextLine(std::u16string_view text, size_t width, size_t start);
// Where the line after `line` starts, or nothing after the last line.
std::optional<size_t> NextLineStart(const EditLine& line);

}  // namespace host::edit_lines

// Line breaks as the edit control should see them: CR LF only.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

// Where each line of the text begins, counting only CR LF as a break (the
// first line begins at 0).
std::vector<int> HardLineStarts(std::wstring_view text);

// The position of the first LF not preceded by CR or CR not followed by LF.
std::optional<std::size_t> FirstLoneBreak(std::wstring_view text);

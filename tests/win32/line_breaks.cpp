/*
 * Both scans walk the text once and give offsets in wchar_t units: one just past each CR LF pair,
 * the other at a CR or LF outside a pair.
 */
#include "line_breaks.h"

std::vector<int> HardLineStarts(std::wstring_view text)
{
    std::vector<int> starts{0};
    // Adding to i keeps empty text from wrapping size() - 1 round; "a\r\nb" gives {0, 3}.
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == L'\r' && text[i + 1] == L'\n')
            starts.push_back(static_cast<int>(i + 2));
    return starts;
}

std::optional<std::size_t> FirstLoneBreak(std::wstring_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool loneLineFeed = text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r');
        const bool loneReturn = text[i] == L'\r' && (i + 1 == text.size() || text[i + 1] != L'\n');
        if (loneLineFeed || loneReturn)
            return i;
    }
    return std::nullopt;
}

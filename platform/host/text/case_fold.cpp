#include "host/text/case_fold.h"

#include <algorithm>

namespace host {

char16_t FoldCase(char16_t c)
{
    auto shifted = [c](int by) { return static_cast<char16_t>(c - by); };
    if (c < 0x80)
        return (c >= u'a' && c <= u'z') ? shifted(0x20) : c;
    if (c >= 0x00E0 && c <= 0x00FE && c != 0x00F7)
        return shifted(0x20);
    if (c == 0x00FF)
        return 0x0178;
    if (c >= 0x0100 && c <= 0x017F) {
        // Dotless i, kra, 'n and long s have no single-unit capital partner.
        if (c == 0x0131 || c == 0x0138 || c == 0x0149 || c == 0x017F)
            return c;
        // Pairs run capital-first on even units, except in two runs that
        // start on an odd unit (L with stroke ... N with caron, Z accents).
        bool oddCapitals = (c >= 0x0139 && c <= 0x0148) || (c >= 0x0179 && c <= 0x017E);
        bool small = oddCapitals ? (c % 2 == 0) : (c % 2 == 1);
        return small ? shifted(1) : c;
    }
    if (c >= 0x0370 && c <= 0x03FF) {
        if (c == 0x03C2)  // final sigma
            return 0x03A3;
        if (c >= 0x03B1 && c <= 0x03CB)
            return shifted(0x20);
        if (c == 0x03AC)
            return 0x0386;
        if (c >= 0x03AD && c <= 0x03AF)
            return shifted(0x25);
        if (c == 0x03CC)
            return 0x038C;
        if (c == 0x03CD || c == 0x03CE)
            return shifted(0x3F);
        return c;
    }
    if (c >= 0x0430 && c <= 0x044F)
        return shifted(0x20);
    if (c >= 0x0450 && c <= 0x045F)
        return shifted(0x50);
    if (c >= 0xFF41 && c <= 0xFF5A)
        return shifted(0x20);
    return c;
}

bool EqualIgnoringCase(std::u16string_view a, std::u16string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) { return FoldCase(x) == FoldCase(y); });
}

}  // namespace host

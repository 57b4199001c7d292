// Names compared as Win32 compares class names and window titles: ignoring
// case, one UTF-16 unit at a time. Shared by the windows of this process and
// the registry of running copies, so that a window is found the same way
// wherever it lives.
#pragma once

#include <string_view>

namespace host {

// A unit's capital partner where it has a single-unit one. Folded: ASCII,
// Latin-1, Latin Extended-A, Greek, Cyrillic (U+0400-U+045F) and fullwidth
// Latin letters; everything else is itself.
char16_t FoldCase(char16_t c);

bool EqualIgnoringCase(std::u16string_view a, std::u16string_view b);

}  // namespace host

// How many cells of a character screen a character takes: none for a mark
// that combines with the character before it (or a format character), two
// for an East Asian wide or full-width character, one for everything else,
// control characters included (a screen shows those as a mark). The same on
// every host and in every locale, so the device lays its text out alike
// wherever it runs; the table agrees with the C library's wcwidth.
#pragma once

namespace host {

int CellWidth(char32_t c);

}  // namespace host

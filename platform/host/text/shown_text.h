// Text from outside the program (an argument, an environment variable) as a
// message shows it on a terminal: a control character, or a byte that is no
// UTF-8, is written out as an escape rather than sent as itself, where it
// could move the cursor, change the window's title or set a colour.
#pragma once

#include <string>
#include <string_view>

namespace host {

// Whether `text` is well-formed UTF-8 without control characters (U+0000 to
// U+001F, U+007F to U+009F), and so shows as it is.
bool ShowsAsItIs(std::string_view text);

// `text` as it is where it ShowsAsItIs; otherwise in double quotes, with each
// byte of a control character, and each byte that is no UTF-8, written as
// \xNN, and " and \ as \" and \\, so that it reads unambiguously.
std::string ShownText(std::string_view text);

}  // namespace host

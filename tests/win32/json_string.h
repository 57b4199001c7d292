// The host program prints the report view's text as a JSON string; the
// driver reads those lines back and prints texts the same way in its messages.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The text of one JSON string literal (surrounding spaces allowed), read by
// the tests' one JSON reader (tests/support/json_value.h); nullopt if the
// line is not exactly one well-formed string.
std::optional<std::wstring> DecodeJsonString(std::string_view line);

// The text as a JSON string literal in ASCII, every control character and
// every non-ASCII unit escaped.
std::string EncodeJsonString(std::wstring_view text);

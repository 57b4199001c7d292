// Reading one kernel attribute file safely: whatever sits at the path (a
// FIFO, a directory, a huge or half-written file), the answer is a value or
// "cannot tell", at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace host::sysfs {

// Attribute values are one short line; anything longer is not one of ours.
inline constexpr std::size_t kMaxAttributeBytes = 128;

// The file's text without its one trailing newline, or nothing when the path
// is not a readable regular file of at most kMaxAttributeBytes.
std::optional<std::string> ReadAttribute(const std::filesystem::path& file);

// A whole decimal integer: an optional '-' and digits, nothing else, within
// int64. Empty text, spaces, '+', and trailing bytes are refused.
std::optional<int64_t> ParseInteger(std::string_view text);

// ReadAttribute then ParseInteger, kept only within [minimum, maximum].
std::optional<int64_t> ReadInteger(const std::filesystem::path& file, int64_t minimum, int64_t maximum);

}  // namespace host::sysfs

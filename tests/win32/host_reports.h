// The host program's "show" lines for a script: one JSON string a line.
#pragma once

#include <optional>
#include <string>
#include <vector>

// Nullopt, with the reason in *problem, if the file cannot be read, a line is
// not a JSON string, or it holds other than the expected number of lines.
std::optional<std::vector<std::wstring>> ReadHostReports(const std::wstring& path, std::size_t expected,
                                                         std::string* problem);

/*
 * Reads a file of JSON strings, one a line, into wide strings in file order, and returns the whole
 * list or nothing.
 */
#include "host_reports.h"

#include "json_string.h"

#include <filesystem>
#include <fstream>

std::optional<std::vector<std::wstring>> ReadHostReports(const std::wstring& path, std::size_t expected,
                                                         std::string* problem)
{
    std::ifstream file{std::filesystem::path(path)};
    if (!file) {
        *problem = "cannot read the host reports";
        return std::nullopt;
    }
    std::vector<std::wstring> reports;
    std::string line;
    // Numbers start at 1 for the message. A newline at the end of the file adds no line, but an
    // empty line in between is decoded like the others.
    for (int number = 1; std::getline(file, line); ++number) {
        std::optional<std::wstring> report = DecodeJsonString(line);
        if (!report) {
            *problem = "line " + std::to_string(number) + " of the host reports is not a JSON string: " + line;
            return std::nullopt;
        }
        reports.push_back(std::move(*report));
    }
    if (reports.size() != expected) {
        *problem = "the host reports hold " + std::to_string(reports.size()) + " lines, not " +
                   std::to_string(expected);
        return std::nullopt;
    }
    return reports;
}

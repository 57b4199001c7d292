// The report's line structure, checked from its text alone, for tests that
// look at many reports at once: the power word line, the start level, the
// optional three-days line, time running, time left, the lone-space line and
// the closing note last. Hand-parsed (no regex), so that tens of thousands of
// reports stay cheap even in a sanitizer build.
#pragma once

#include "device.h"

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace report_shape {

// What the report must say, where the caller knows it.
struct Expected {
    BYTE acLineStatus = AC_LINE_UNKNOWN;
    BYTE level = BATTERY_PERCENTAGE_UNKNOWN;
    std::optional<long> minutesRunning;  // checked when given
};

inline std::optional<long> ParseWhole(std::string_view& text)
{
    long value = 0;
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || stop == text.data())
        return std::nullopt;
    text.remove_prefix(static_cast<size_t>(stop - text.data()));
    return value;
}

inline bool Consume(std::string_view& text, std::string_view prefix)
{
    if (!text.starts_with(prefix))
        return false;
    text.remove_prefix(prefix.size());
    return true;
}

// "<prefix><N>%", exactly.
inline std::optional<long> PercentLine(std::string_view line, std::string_view prefix)
{
    if (!Consume(line, prefix))
        return std::nullopt;
    const std::optional<long> value = ParseWhole(line);
    if (!value || line != "%")
        return std::nullopt;
    return value;
}

// "<prefix><H>h:<M>m" in minutes, exactly; both parts share one sign and the
// minutes stay under 60.
inline std::optional<long> HoursMinutesLine(std::string_view line, std::string_view prefix)
{
    if (!Consume(line, prefix))
        return std::nullopt;
    const std::optional<long> hours = ParseWhole(line);
    if (!hours || !Consume(line, "h:"))
        return std::nullopt;
    const std::optional<long> minutes = ParseWhole(line);
    if (!minutes || line != "m" || *minutes <= -60 || *minutes >= 60 || (*hours < 0 && *minutes > 0) ||
        (*hours > 0 && *minutes < 0))
        return std::nullopt;
    return *hours * 60 + *minutes;
}

// Empty when the text is a well-formed report; otherwise what is wrong, with
// the text, for a failure message.
inline std::string Problem(std::u16string_view report, const Expected& expected)
{
    std::string text;
    for (char16_t unit : report) {
        if (unit > 0x7E || (unit < 0x20 && unit != u'\r' && unit != u'\n'))
            return "a character outside printable ASCII";
        text += static_cast<char>(unit);
    }
    const auto fail = [&](const std::string& what) { return what + " in \"" + text + "\""; };

    std::vector<std::string_view> lines;
    std::string_view rest = text;
    for (size_t breakAt; (breakAt = rest.find("\r\n")) != std::string_view::npos; rest.remove_prefix(breakAt + 2))
        lines.push_back(rest.substr(0, breakAt));
    lines.push_back(rest);
    for (std::string_view line : lines) {
        if (line.find_first_of("\r\n") != std::string_view::npos)
            return fail("a lone CR or LF");
    }

    const std::string_view powerWord = expected.acLineStatus == AC_LINE_ONLINE    ? " charging  level : "
                                       : expected.acLineStatus == AC_LINE_OFFLINE ? " battery level : "
                                                                                  : " level : ";
    size_t at = 0;
    const auto next = [&]() -> std::string_view { return at < lines.size() ? lines[at++] : std::string_view("\x01"); };
    if (PercentLine(next(), powerWord) != expected.level)
        return fail("no power line \"" + std::string(powerWord) + std::to_string(expected.level) + "%\"");
    const std::optional<long> start = PercentLine(next(), " start level : ");
    if (!start || *start < 0 || *start > 255)
        return fail("no start level line");
    std::string_view line = next();
    if (line == " the battery is full and i think we are going to last 3 days")
        line = next();
    const std::optional<long> running = HoursMinutesLine(line, " time running: ");
    if (!running || *running < 0 || (expected.minutesRunning && *running != *expected.minutesRunning))
        return fail("no time running line for " + std::to_string(expected.minutesRunning.value_or(-1)) + " minutes");
    if (!HoursMinutesLine(next(), " time left: "))
        return fail("no time left line");
    if (next() != " ")
        return fail("no lone-space line");
    if (next() != "the longer i run, the better this guess gets")
        return fail("no closing note");
    if (at != lines.size())
        return fail("lines after the closing note");
    return {};
}

}  // namespace report_shape

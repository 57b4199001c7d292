// The line a status bar reads, made from the report view's text alone: each
// figure is the one the program wrote there, found by its label, never
// worked out here.
#pragma once

#include "host/options/status_format.h"

#include <optional>
#include <string>
#include <string_view>

namespace host {

// What the view says, as slices of its text.
struct ReportFigures {
    enum class Power { Battery, Charging, Unknown };
    Power power = Power::Unknown;       // from the report's first words
    std::optional<int> level;            // the "level :" figure, as written
    std::u16string_view timeLeft;        // "16h:15m"; empty if the view has none
};

ReportFigures ReadReportFigures(std::u16string_view viewText);

// The bar's class: "charging" or "battery" when the report says so and shows
// a level from 0 to 100; otherwise "unknown" (no report yet, the power line
// unknown, or a level of 255 that means "cannot tell").
std::string_view StatusClass(const ReportFigures& figures);

// What the device knows of a reading that says "cannot tell": that the
// machine has no battery at all, or nothing more.
enum class CannotTell { Unknown, NoBattery };

// The bar's short text for a report that shows a level above 100 (255: the
// device cannot tell), in place of a time left worked out from it.
inline constexpr std::string_view kNoBatteryText = "no battery";
inline constexpr std::string_view kCannotTellText = "?";

// Replaces `out` with the line for the view's text, its line feed included:
//   Json:  {"text":"16h:15m","tooltip":"<the view's text>","class":"battery","percentage":40}
//   Plain: 16h:15m
// The text is the time left, after a lightning mark (U+26A1) and a space on
// the charger; the percentage is null when the view shows no level. Where
// the view shows a level above 100, the time left it shows means nothing: the
// text says briefly that the device cannot tell (`why` says whether it has no
// battery) and the percentage is null; the tooltip is the view's, as always.
void FormatStatusLine(StatusFormat format, std::u16string_view viewText, std::string& out,
                      CannotTell why = CannotTell::Unknown);

}  // namespace host

// The line a status bar reads, made from the report view's text and, where
// the report cannot say it, from the device's own last reading: each figure
// of a report is the one the program wrote there, found by its label, never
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

// What the device itself last read. The program writes no report at 100%
// (the view keeps the last one, or stays empty), and a level it cannot tell
// gives a report whose figures mean nothing: there the line says this.
struct DeviceReading {
    enum class Line { Unknown, Battery, Charger };
    bool taken = false;               // a reading was made at all
    Line line = Line::Unknown;
    std::optional<int> level;         // 0 to 100; none where it cannot tell
    bool noBattery = false;           // the machine has no battery at all
};

// The levels at and below which a report on battery is classed "warning"
// and "critical" (and, in i3blocks' lines, urgent). On the charger a low
// level is on its way up: "charging".
inline constexpr int kWarningLevel = 20;
inline constexpr int kCriticalLevel = 10;

// The bar's class: "full" where the device reads 100%; for a report with a
// level from 0 to 100, "charging", or on battery "critical", "warning" or
// "battery" by the level; otherwise "unknown" (no report yet, the power line
// unknown, or a level of 255 that means "cannot tell").
std::string_view StatusClass(const ReportFigures& figures, const DeviceReading& device = {});

// The bar's short texts where no time left can be shown.
inline constexpr std::string_view kFullText = "full";
inline constexpr std::string_view kNoBatteryText = "no battery";
inline constexpr std::string_view kCannotTellText = "?";

// Replaces `out` with the line for the view's text, its line feed included:
//   Json:     {"text":"16h:15m","tooltip":"<the view's text>","class":"battery","percentage":40}
//   Plain:    16h:15m
//   I3blocks: {"full_text":"16h:15m"}, with "urgent":"true" where the class
//             is "critical" (i3blocks 1.4 reads a string value only)
// The text is the time left, after a lightning mark (U+26A1) and a space on
// the charger. Where the device reads 100%, the text is "full", the
// percentage 100 and the tooltip says what the device reads, whatever report
// the view still holds. Where the view shows a level above 100, the time left
// it shows means nothing: the text says briefly that the device cannot tell
// ("no battery" where it has none), the percentage is null and the tooltip
// says what the device reads. The percentage is null when the view shows no
// level.
void FormatStatusLine(StatusFormat format, std::u16string_view viewText, std::string& out,
                      const DeviceReading& device = {});

}  // namespace host

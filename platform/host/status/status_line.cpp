/*
 * Turns the report view's text into the one line a status bar reads. FormatStatusLine has
 * ReadReportFigures slice the text, chooses between the report and the device's own reading, takes
 * the class from StatusClass and appends the pieces to the caller's string. The slices point into
 * the view's text, so that text must stay alive and unchanged until the line is built. A figure
 * that is missing or malformed is left empty and never stops the line from being written.
 */
#include "host/status/status_line.h"

#include "host/text/text_codec.h"

#include <charconv>

namespace host {

namespace {

constexpr std::u16string_view kLineBreak = u"\r\n";
constexpr std::string_view kChargingMarkUtf8 = "\xE2\x9A\xA1 ";  // U+26A1, a lightning bolt
// The view's levels are a byte's worth; more digits than that are not a level.
constexpr size_t kMaxLevelDigits = 3;

// Without a line break, find gives npos and substr then keeps the whole text.
std::u16string_view FirstLine(std::u16string_view text) { return text.substr(0, text.find(kLineBreak)); }

// What follows `label` up to the end of its line, or nothing.
std::optional<std::u16string_view> AfterLabel(std::u16string_view text, std::u16string_view label)
{
    const size_t start = text.find(label);
    if (start == std::u16string_view::npos)
        return std::nullopt;
    return FirstLine(text.substr(start + label.size()));
}

// Only a figure of one to three digits followed by "%" and the end of the line counts: "level :
// 40%" gives 40, while "level : 40" or "level : 40% left" gives none.
std::optional<int> ReadLevel(std::u16string_view line)
{
    const auto figure = AfterLabel(line, u"level : ");
    if (!figure)
        return std::nullopt;
    size_t digits = 0;
    int value = 0;
    // Reads up to four digits, one more than a level may have, so that "1000%" is refused below
    // instead of being cut to 100. The same bound keeps the value under 10000, so it cannot
    // overflow.
    while (digits < figure->size() && digits <= kMaxLevelDigits && (*figure)[digits] >= u'0' &&
           (*figure)[digits] <= u'9')
        value = value * 10 + ((*figure)[digits++] - u'0');
    if (digits == 0 || digits > kMaxLevelDigits || figure->substr(digits) != u"%")
        return std::nullopt;
    return value;
}

}  // namespace

ReportFigures ReadReportFigures(std::u16string_view viewText)
{
    ReportFigures figures;
    const std::u16string_view first = FirstLine(viewText);
    // The leading blank is part of what is matched; a first line that starts otherwise leaves the
    // power Unknown.
    if (first.starts_with(u" charging "))
        figures.power = ReportFigures::Power::Charging;
    else if (first.starts_with(u" battery"))
        figures.power = ReportFigures::Power::Battery;
    figures.level = ReadLevel(first);
    // Searched in the whole view, unlike the level, which must stand on the first line.
    figures.timeLeft = AfterLabel(viewText, u"time left: ").value_or(std::u16string_view{});
    return figures;
}

std::string_view StatusClass(const ReportFigures& figures, const DeviceReading& device)
{
    // Tested before the report, since the view may still hold an older one: a report at 99% on the
    // charger would otherwise give "charging". An empty level compares unequal to 100.
    if (device.taken && device.level == 100)
        return "full";
    // A level of 255 has three digits and so gets through ReadLevel; it is turned away here.
    if (!figures.level || *figures.level > 100)
        return "unknown";
    switch (figures.power) {
    case ReportFigures::Power::Charging:
        return "charging";
    case ReportFigures::Power::Battery:
        // The lower limit goes first because a critical level is also below the warning one: 10 is
        // "critical", 11 to 20 "warning", 21 "battery".
        if (*figures.level <= kCriticalLevel)
            return "critical";
        return *figures.level <= kWarningLevel ? "warning" : "battery";
    case ReportFigures::Power::Unknown:
        break;
    }
    return "unknown";
}

namespace {

// What the line says where it cannot show a report's time left.
enum class Shown { Report, Full, CannotTell };

std::string_view LineWords(DeviceReading::Line line)
{
    switch (line) {
    case DeviceReading::Line::Charger:
        return ", on the charger";
    case DeviceReading::Line::Battery:
        return ", on battery";
    case DeviceReading::Line::Unknown:
        break;
    }
    return "";
}

// The tooltip where the report's figures are not what the device reads;
// plain ASCII, nothing to escape.
void AppendDeviceTooltip(std::string& out, Shown shown, const DeviceReading& device)
{
    out += '"';
    if (shown == Shown::Full)
        out += "battery full: the device reads 100%";
    else if (device.noBattery)
        out += "no battery: the device finds none in this machine";
    else
        out += "the device cannot tell the battery's level";
    out += LineWords(device.line);
    out += '"';
}

void AppendNumber(std::string& out, int value)
{
    // Values passed here are at most 100, so the buffer has room to spare. to_chars writes no
    // terminator; the returned pointer marks the end.
    char digits[8];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, written.ptr);
}

}  // namespace

void FormatStatusLine(StatusFormat format, std::u16string_view viewText, std::string& out, const DeviceReading& device)
{
    out.clear();
    const ReportFigures figures = ReadReportFigures(viewText);
    // Full wins even over a view showing 255. A view with no level at all still counts as Report,
    // giving an empty text or whatever time it holds, and a null percentage.
    const Shown shown = device.taken && device.level == 100                ? Shown::Full
                        : figures.level && *figures.level > 100            ? Shown::CannotTell
                                                                           : Shown::Report;
    // Needs a time to stand before; a charging report without one gives an empty text, not a lone
    // mark.
    const bool marked =
        shown == Shown::Report && figures.power == ReportFigures::Power::Charging && !figures.timeLeft.empty();
    const std::string_view cls = StatusClass(figures, device);
    // The text as UTF-8, quoted for JSON or not.
    auto appendText = [&](bool quoted) {
        if (shown != Shown::Report) {
            const std::string_view words = shown == Shown::Full ? kFullText
                                           : device.noBattery   ? kNoBatteryText
                                                                : kCannotTellText;
            if (quoted)
                out += '"';
            out += words;  // plain ASCII: nothing to escape
            if (quoted)
                out += '"';
            return;
        }
        // The mark is put in after the text is appended, so its place must be remembered. In Json
        // the text starts at index 8, after {"text":, and the mark goes in at 9, inside the
        // opening quote.
        const size_t textStart = out.size();
        if (quoted)
            AppendJsonString(out, figures.timeLeft);
        else
            AppendUtf16AsUtf8(out, figures.timeLeft);
        if (marked)
            out.insert(textStart + (quoted ? 1 : 0), kChargingMarkUtf8);
    };

    switch (format) {
    case StatusFormat::Plain:
        appendText(false);
        out += '\n';
        return;
    case StatusFormat::I3blocks:
        out += "{\"full_text\":";
        appendText(true);
        // StatusClass gives "critical" only when the report itself is shown, so "full" or "?" is
        // never urgent.
        if (cls == "critical")
            out += ",\"urgent\":\"true\"";
        out += "}\n";
        return;
    case StatusFormat::Json:
        break;
    }
    out += "{\"text\":";
    appendText(true);
    out += ",\"tooltip\":";
    if (shown == Shown::Report)
        AppendJsonString(out, viewText);
    else
        AppendDeviceTooltip(out, shown, device);
    out += ",\"class\":\"";
    out += cls;
    out += "\",\"percentage\":";
    if (shown == Shown::Full)
        AppendNumber(out, 100);
    else if (figures.level && shown == Shown::Report)
        AppendNumber(out, *figures.level);
    else
        out += "null";
    out += "}\n";
}

}  // namespace host

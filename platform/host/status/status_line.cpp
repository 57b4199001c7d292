/*
 * Cuts the charge state, level and time left out of the report view's text and builds a status
 * bar's line from them, as bare text or as one JSON object. FormatStatusLine drives the rest: it
 * has the figures read, settles from them whether the level means anything and whether the
 * charging mark belongs, and asks for the class. The figures are slices of the caller's text, so
 * that text must outlive them.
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

// With no line break find gives npos, and substr then takes the whole text.
std::u16string_view FirstLine(std::u16string_view text) { return text.substr(0, text.find(kLineBreak)); }

// What follows `label` up to the end of its line, or nothing.
std::optional<std::u16string_view> AfterLabel(std::u16string_view text, std::u16string_view label)
{
    const size_t start = text.find(label);
    if (start == std::u16string_view::npos)
        return std::nullopt;
    return FirstLine(text.substr(start + label.size()));
}

// The figure must be one to three digits and then "%" up to the line's end: "level : 40%" gives
// 40. The loop takes a fourth digit at most, so "level : 1000%" is refused and the value cannot
// overflow.
std::optional<int> ReadLevel(std::u16string_view line)
{
    const auto figure = AfterLabel(line, u"level : ");
    if (!figure)
        return std::nullopt;
    size_t digits = 0;
    int value = 0;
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
    if (first.starts_with(u" charging "))
        figures.power = ReportFigures::Power::Charging;
    else if (first.starts_with(u" battery"))
        figures.power = ReportFigures::Power::Battery;
    // The level counts only on the first line, while the time left is looked for in the whole
    // text.
    figures.level = ReadLevel(first);
    figures.timeLeft = AfterLabel(viewText, u"time left: ").value_or(std::u16string_view{});
    return figures;
}

std::string_view StatusClass(const ReportFigures& figures)
{
    if (!figures.level || *figures.level > 100)
        return "unknown";
    switch (figures.power) {
    case ReportFigures::Power::Charging:
        return "charging";
    case ReportFigures::Power::Battery:
        return "battery";
    case ReportFigures::Power::Unknown:
        break;
    }
    return "unknown";
}

void FormatStatusLine(StatusFormat format, std::u16string_view viewText, std::string& out, CannotTell why)
{
    out.clear();
    const ReportFigures figures = ReadReportFigures(viewText);
    const bool cannotTell = figures.level && *figures.level > 100;
    // Without a time left there is no mark, so the text stays empty rather than showing a lone
    // bolt.
    const bool marked = !cannotTell && figures.power == ReportFigures::Power::Charging && !figures.timeLeft.empty();
    const std::string_view cannotTellText = why == CannotTell::NoBattery ? kNoBatteryText : kCannotTellText;
    if (format == StatusFormat::Plain) {
        if (cannotTell) {
            out += cannotTellText;
        } else {
            if (marked)
                out += kChargingMarkUtf8;
            AppendUtf16AsUtf8(out, figures.timeLeft);
        }
        out += '\n';
        return;
    }
    out += "{\"text\":";
    const size_t textStart = out.size();
    if (cannotTell) {
        out += '"';
        out += cannotTellText;  // plain ASCII: nothing to escape
        out += '"';
    } else {
        AppendJsonString(out, figures.timeLeft);
    }
    // textStart is the opening quote's place, so one past it puts the mark inside the string,
    // before the time.
    if (marked)
        out.insert(textStart + 1, kChargingMarkUtf8);
    out += ",\"tooltip\":";
    AppendJsonString(out, viewText);
    out += ",\"class\":\"";
    out += StatusClass(figures);
    out += "\",\"percentage\":";
    if (figures.level && !cannotTell) {
        // The level is 0 to 100 here, three digits at most, so the conversion fits; to_chars
        // writes no terminator, hence the length from its end pointer.
        char digits[8];
        const auto written = std::to_chars(digits, digits + sizeof digits, *figures.level);
        out.append(digits, written.ptr);
    } else {
        out += "null";
    }
    out += "}\n";
}

}  // namespace host

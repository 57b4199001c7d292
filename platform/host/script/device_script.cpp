#include "host/script/device_script.h"

#include "host/text/text_codec.h"

#include <algorithm>
#include <array>
#include <climits>
#include <string_view>

namespace host {

namespace {

// The script's line numbers are ints; a file with more lines than that gets
// an error rather than an overflow.
constexpr int kMaxLineNumber = INT_MAX;

// Reads one line at a time without ever holding more than a line's limit:
// an over-long line is reported as soon as the limit is passed.
class ScriptLineReader {
public:
    enum class Result { Line, End, TooLong, HasNul };
    explicit ScriptLineReader(ScriptBytes& bytes) : bytes_(bytes) {}

    // On Result::Line, `line` holds the line without its LF or trailing CR.
    Result Next(std::string& line)
    {
        line.clear();
        if (AtEnd())
            return Result::End;
        for (;;) {
            const std::optional<char> next = bytes_.Next();
            if (!next || *next == '\n')
                break;
            const char c = *next;
            if (c == '\0')
                return Result::HasNul;
            // One byte past the limit may only be the CR of a CR LF line end.
            if (line.size() > kMaxScriptLineBytes || (line.size() == kMaxScriptLineBytes && c != '\r'))
                return Result::TooLong;
            line += c;
        }
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return Result::Line;
    }

    bool AtEnd() const { return bytes_.AtEnd(); }

private:
    ScriptBytes& bytes_;
};

class ByteSpan final : public ScriptBytes {
public:
    explicit ByteSpan(std::string_view bytes) : rest_(bytes) {}
    std::optional<char> Next() override
    {
        if (rest_.empty())
            return std::nullopt;
        const char c = rest_.front();
        rest_.remove_prefix(1);
        return c;
    }
    bool AtEnd() override { return rest_.empty(); }

private:
    std::string_view rest_;
};

bool IsSeparator(char c) { return c == ' ' || c == '\t'; }

// The words of a line, one after another; the text of `type` is taken from
// the raw rest of the line instead.
class WordCursor {
public:
    explicit WordCursor(std::string_view line) : line_(line) {}

    std::optional<std::string_view> Next()
    {
        while (position_ < line_.size() && IsSeparator(line_[position_]))
            ++position_;
        if (position_ == line_.size())
            return std::nullopt;
        const std::size_t start = position_;
        while (position_ < line_.size() && !IsSeparator(line_[position_]))
            ++position_;
        return line_.substr(start, position_ - start);
    }

    // Everything after the one separator that ends the last word.
    std::string_view RestAfterSeparator() const
    {
        return position_ < line_.size() ? line_.substr(position_ + 1) : std::string_view{};
    }

private:
    std::string_view line_;
    std::size_t position_ = 0;
};

// Quotes a word for a message so that any byte in it reads unambiguously, and
// keeps an absurdly long word from swamping the message.
std::string Quoted(std::string_view word)
{
    constexpr std::size_t kShownBytes = 40;
    constexpr std::string_view kHex = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : word.substr(0, kShownBytes)) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte >= 0x20 && byte < 0x7F) {
            out += c;
        } else {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
    if (word.size() > kShownBytes)
        out += "...";
    out += '"';
    return out;
}

bool AllDigits(std::string_view text)
{
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return !text.empty();
}

// Plain decimal digits only; stops before the value can pass `maximum`, so
// no string of digits overflows.
std::optional<uint32_t> ParseWholeNumber(std::string_view text, uint32_t maximum)
{
    if (!AllDigits(text))
        return std::nullopt;
    uint32_t value = 0;
    for (const char c : text) {
        const auto digit = static_cast<uint32_t>(c - '0');
        if (value > (maximum - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

constexpr uint32_t kMaxSleepSeconds = 3600;

// "SECONDS" or "SECONDS.FRACTION", to the nearest millisecond (a half
// rounds up); at most kMaxSleepSeconds exactly.
std::optional<uint32_t> ParseSleepMilliseconds(std::string_view text)
{
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    if (point != std::string_view::npos && !AllDigits(fraction))
        return std::nullopt;
    const auto seconds = ParseWholeNumber(whole, kMaxSleepSeconds);
    if (!seconds)
        return std::nullopt;
    if (*seconds == kMaxSleepSeconds && fraction.find_first_not_of('0') != std::string_view::npos)
        return std::nullopt;

    uint32_t milliseconds = 0;
    for (std::size_t i = 0; i < 3; ++i)
        milliseconds = milliseconds * 10 + (i < fraction.size() ? static_cast<uint32_t>(fraction[i] - '0') : 0);
    if (fraction.size() > 3 && fraction[3] >= '5')
        ++milliseconds;
    return *seconds * 1000 + milliseconds;
}

struct NamedKey {
    std::string_view name;
    BYTE virtualKey;
};

constexpr std::array kKeys{
    NamedKey{"home", VK_HOME},   NamedKey{"end", VK_END},   NamedKey{"left", VK_LEFT},
    NamedKey{"right", VK_RIGHT}, NamedKey{"up", VK_UP},     NamedKey{"down", VK_DOWN},
    NamedKey{"backspace", VK_BACK}, NamedKey{"enter", VK_RETURN}, NamedKey{"delete", VK_DELETE},
};

constexpr std::string_view kKeyNames = "home, end, left, right, up, down, backspace, enter, delete";
constexpr std::string_view kEventNames = "power, fail, wait, press, type, key, sleep, show, close";

// `fail` lines are settings of the device, not events; the rest become events.
struct FailSetting {
    std::string_view what;  // softkeys, view, class or window
};

// A type line's event, with the text that goes into the script's typed text.
struct TypedText {
    ScriptEvent event;
    std::u16string text;
};

using ParsedLine = std::variant<ScriptEvent, TypedText, FailSetting, std::string>;

// Parses the arguments of one line after its event word. Each method returns
// the event or setting, or the message of what is wrong with the line.
class LineParser {
public:
    LineParser(std::string_view event, WordCursor words, int line) : event_(event), words_(words), line_(line) {}

    ParsedLine Parse()
    {
        if (event_ == "power")
            return Power();
        if (event_ == "fail")
            return Fail();
        if (event_ == "wait")
            return Wait();
        if (event_ == "press")
            return Press();
        if (event_ == "type")
            return Type();
        if (event_ == "key")
            return Key();
        if (event_ == "sleep")
            return Sleep();
        if (event_ == "show")
            return Finish(Event(ScriptEvent::Kind::Show));
        if (event_ == "close")
            return Finish(Event(ScriptEvent::Kind::Close));
        if (event_.starts_with('#'))
            return Quoted(event_) + " is not an event (a comment's # must be the first character of its line)";
        return Quoted(event_) + " is not an event (" + std::string(kEventNames) + ")";
    }

private:
    ScriptEvent Event(ScriptEvent::Kind kind) const
    {
        ScriptEvent event{};
        event.kind = kind;
        event.line = line_;
        return event;
    }

    std::string Complaint(std::string_view what) const { return std::string(event_) + ": " + std::string(what); }

    // Reads the next word as a number up to `maximum`, or sets `error`.
    std::optional<uint32_t> Number(uint32_t maximum, std::string_view missing, std::string_view notA,
                                   std::string& error)
    {
        const auto word = words_.Next();
        if (!word) {
            error = Complaint(missing);
            return std::nullopt;
        }
        const auto value = ParseWholeNumber(*word, maximum);
        if (!value)
            error = Complaint(Quoted(*word) + " is not " + std::string(notA));
        return value;
    }

    // No word may follow an event's arguments.
    ParsedLine Finish(ParsedLine parsed)
    {
        if (const auto extra = words_.Next())
            return Complaint("unexpected " + Quoted(*extra) + " at the end of the line");
        return parsed;
    }

    ParsedLine Power()
    {
        std::string error;
        const auto ac = Number(255, "missing the AC line status (0 to 255)", "an AC line status (0 to 255)", error);
        if (!ac)
            return error;
        const auto level = Number(255, "missing the battery level (0 to 255)", "a battery level (0 to 255)", error);
        if (!level)
            return error;
        ScriptEvent event = Event(ScriptEvent::Kind::Power);
        event.acLineStatus = static_cast<BYTE>(*ac);
        event.batteryLifePercent = static_cast<BYTE>(*level);
        return Finish(std::move(event));
    }

    ParsedLine Fail()
    {
        const auto what = words_.Next();
        if (!what)
            return Complaint("missing what fails (softkeys, view, class or window)");
        if (*what != "softkeys" && *what != "view" && *what != "class" && *what != "window")
            return Complaint(Quoted(*what) + " is not something that can fail (softkeys, view, class or window)");
        return Finish(FailSetting{*what});
    }

    ParsedLine Wait()
    {
        std::string error;
        const auto minutes = Number(1000000, "missing the number of minutes (0 to 1000000)",
                                    "a number of minutes (0 to 1000000)", error);
        if (!minutes)
            return error;
        ScriptEvent event = Event(ScriptEvent::Kind::Wait);
        event.minutes = *minutes;
        return Finish(std::move(event));
    }

    ParsedLine Press()
    {
        const auto key = words_.Next();
        if (!key)
            return Complaint("missing the soft key (left or right)");
        if (*key == "left")
            return Finish(Event(ScriptEvent::Kind::PressLeft));
        if (*key == "right")
            return Finish(Event(ScriptEvent::Kind::PressRight));
        return Complaint(Quoted(*key) + " is not a soft key (left or right)");
    }

    // The text is the raw rest of the line, spaces and all, so it is not split
    // into words and nothing can follow it.
    ParsedLine Type()
    {
        const std::string_view raw = words_.RestAfterSeparator();
        if (raw.empty())
            return Complaint("nothing to type (the text follows the one space after type)");
        auto text = Utf8ToUtf16(raw);
        if (!text)
            return Complaint("the text is not valid UTF-8");
        return TypedText{Event(ScriptEvent::Kind::Type), std::move(*text)};
    }

    ParsedLine Key()
    {
        const auto name = words_.Next();
        if (!name)
            return Complaint("missing the key name (" + std::string(kKeyNames) + ")");
        for (const auto& key : kKeys) {
            if (key.name == *name) {
                ScriptEvent event = Event(ScriptEvent::Kind::Key);
                event.virtualKey = key.virtualKey;
                return Finish(std::move(event));
            }
        }
        return Complaint(Quoted(*name) + " is not a key name (" + std::string(kKeyNames) + ")");
    }

    ParsedLine Sleep()
    {
        const auto word = words_.Next();
        if (!word)
            return Complaint("missing the number of seconds (0 to 3600)");
        const auto milliseconds = ParseSleepMilliseconds(*word);
        if (!milliseconds)
            return Complaint(Quoted(*word) + " is not a number of seconds (0 to 3600)");
        ScriptEvent event = Event(ScriptEvent::Kind::Sleep);
        event.sleepMs = *milliseconds;
        return Finish(std::move(event));
    }

    std::string_view event_;
    WordCursor words_;
    int line_;
};

bool IsBlank(std::string_view line)
{
    for (const char c : line)
        if (!IsSeparator(c))
            return false;
    return true;
}

// The prologue (power and fail lines before anything else) describes the
// device as the program finds it; the rest of the lines are what happens.
class ScriptBuilder {
public:
    // Room for at most `events` events, made once.
    explicit ScriptBuilder(std::size_t events) { script_.events.reserve(events); }

    // Returns the message if the line cannot go where it is.
    std::optional<std::string> Add(ParsedLine parsed)
    {
        if (auto* message = std::get_if<std::string>(&parsed))
            return std::move(*message);
        if (auto* typed = std::get_if<TypedText>(&parsed)) {
            // A script run holds at most kMaxScriptBytes; only an endless
            // stream could type more than 32 bits can place.
            if (uint64_t{script_.typed.size()} + typed->text.size() > UINT32_MAX)
                return "type: the script types more than " + std::to_string(UINT32_MAX) + " units in all";
            typed->event.textStart = static_cast<uint32_t>(script_.typed.size());
            typed->event.textLength = static_cast<uint32_t>(typed->text.size());
            script_.typed += typed->text;
            return AddEvent(typed->event);
        }
        if (const auto* setting = std::get_if<FailSetting>(&parsed)) {
            if (firstEventLine_)
                return "fail: must come before the first event other than power or fail (line " +
                       std::to_string(*firstEventLine_) + ")";
            bool& fails = setting->what == "softkeys" ? script_.failSoftKeys
                          : setting->what == "view"   ? script_.failView
                          : setting->what == "class"  ? script_.failClass
                                                      : script_.failWindow;
            fails = true;
            return std::nullopt;
        }
        return AddEvent(std::get<ScriptEvent>(parsed));
    }

    DeviceScript Take() { return std::move(script_); }

private:
    std::optional<std::string> AddEvent(const ScriptEvent& event)
    {
        if (!firstEventLine_ && event.kind == ScriptEvent::Kind::Power) {
            script_.startReading = std::pair{event.acLineStatus, event.batteryLifePercent};
            return std::nullopt;
        }
        if (!firstEventLine_)
            firstEventLine_ = event.line;
        script_.events.push_back(event);
        return std::nullopt;
    }

    DeviceScript script_;
    std::optional<int> firstEventLine_;
};

std::optional<std::string> ReaderProblem(ScriptLineReader::Result result)
{
    switch (result) {
    case ScriptLineReader::Result::TooLong:
        return "the line is longer than " + std::to_string(kMaxScriptLineBytes) + " bytes";
    case ScriptLineReader::Result::HasNul: return "the line contains a NUL byte";
    default: return std::nullopt;
    }
}

// The failure of a bad line, named by its number.
Failure LineFailure(int number, std::string problem)
{
    return Fail("line " + std::to_string(number) + ": " + problem);
}

Result<DeviceScript> Parse(ScriptBytes& bytes, std::size_t mostEvents)
{
    ScriptLineReader reader(bytes);
    ScriptBuilder builder(mostEvents);
    std::string line;
    for (int number = 1;; ++number) {
        const auto result = reader.Next(line);
        if (result == ScriptLineReader::Result::End)
            break;
        if (auto problem = ReaderProblem(result))
            return LineFailure(number, std::move(*problem));
        if (!IsBlank(line) && line.front() != '#') {
            WordCursor words(line);
            const std::string_view event = *words.Next();
            if (auto problem = builder.Add(LineParser(event, words, number).Parse()))
                return LineFailure(number, std::move(*problem));
        }
        if (number == kMaxLineNumber) {
            if (!reader.AtEnd())
                return LineFailure(number, "the script has more than " + std::to_string(kMaxLineNumber) + " lines");
            break;
        }
    }
    return builder.Take();
}

}  // namespace

Result<DeviceScript> ParseDeviceScript(std::string_view bytes)
{
    // An event's line is four bytes or more ("show") and its line end (the
    // last line may lack one), so there are no more events than that, nor
    // than lines: room made once, and never more than the script could use.
    const std::size_t lines = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1;
    ByteSpan span(bytes);
    return Parse(span, std::min(lines, (bytes.size() + 1) / 5));
}

Result<DeviceScript> ParseDeviceScript(ScriptBytes& bytes) { return Parse(bytes, 0); }

}  // namespace host

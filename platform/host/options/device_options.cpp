#include "host/options/device_options.h"

#include "host/text/shown_text.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <vector>

namespace host {

namespace {

constexpr uint32_t kMaxSpeed = 100000;

// One argument that begins with "-": its name, and the value written after
// "=" if there is one.
struct OptionWord {
    // Both views point into argv's own strings, so a word is good only as long as those are. The
    // name keeps its leading dashes.
    std::string_view name;
    // An empty view is not the same as none: "--device-speed=" has an empty value and is refused,
    // while "--device-speed" takes the next argument.
    std::optional<std::string_view> attachedValue;

    static OptionWord Split(std::string_view argument)
    {
        // Only the first "=" splits, so a value may hold more of them: "--device-script=a=b" names
        // the file "a=b".
        const std::size_t equals = argument.find('=');
        if (equals == std::string_view::npos)
            return {argument, std::nullopt};
        return {argument.substr(0, equals), argument.substr(equals + 1)};
    }
};

std::optional<uint32_t> ParseSpeed(std::string_view text)
{
    // Empty text is tested by itself because all_of is true for an empty range. Signs, spaces and
    // decimal points are refused here.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number too big for uint32_t comes back as an error from from_chars, while 100001 parses
    // and fails the range test. Leading zeros pass: "007" is 7.
    if (error != std::errc{} || end != text.data() + text.size() || value < 1 || value > kMaxSpeed)
        return std::nullopt;
    return value;
}

// Matches exact lower-case words. Power::Default cannot be asked for by name; it stays only when
// the option is not given.
std::optional<DeviceOptions::Power> ParsePower(std::string_view text)
{
    if (text == "real")
        return DeviceOptions::Power::Real;
    if (text == "simulated")
        return DeviceOptions::Power::Simulated;
    return std::nullopt;
}

// Walks argv, taking an option's value from the next argument when it is
// not attached with "=".
class OptionsParser {
public:
    OptionsParser(int argc, const char* const* argv) : argc_(argc), argv_(argv) {}

    Result<DeviceOptions> Parse()
    {
        for (index_ = 1; index_ < argc_ && argv_[index_] != nullptr; ++index_) {
            const std::string_view argument = argv_[index_];
            if (!argument.starts_with('-'))
                return Fail(NotAnOption(argument));
            if (auto error = Apply(OptionWord::Split(argument)))
                return Fail(std::move(*error));
        }
        if (options_.status && options_.scriptPath)
            return Fail("--device-status and --device-script cannot be used together");
        if (options_.refresh && (options_.status || options_.scriptPath))
            return Fail(std::string("--device-refresh and ") +
                        (options_.status ? "--device-status" : "--device-script") + " cannot be used together");
        if (options_.allUsers && !options_.refresh)
            return Fail("--device-all-users needs --device-refresh");
        if (options_.statusFormat && !options_.status)
            return Fail("--device-status-format needs --device-status");
        return options_;
    }

private:
    // Returns the message if the option is unknown or its value is bad.
    std::optional<std::string> Apply(const OptionWord& word)
    {
        if (word.name == "--help" || word.name == "-h") {
            if (word.attachedValue)
                return std::string(word.name) + " takes no value";
            options_.help = true;
            return std::nullopt;
        }
        if (word.name == "--version" || word.name == "-V") {
            if (word.attachedValue)
                return std::string(word.name) + " takes no value";
            options_.version = true;
            return std::nullopt;
        }
        if (word.name == "--device-script") {
            const auto value = Value(word);
            if (!value || value->empty())
                return "--device-script needs a file name (- for standard input)";
            if (options_.scriptPath)
                return "--device-script is given twice; a run plays one script";
            options_.scriptPath = std::string(*value);
            return std::nullopt;
        }
        if (word.name == "--device-status") {
            if (word.attachedValue)
                return "--device-status takes no value (its format is --device-status-format)";
            options_.status = true;
            return std::nullopt;
        }
        if (word.name == "--device-refresh" || word.name == "--device-all-users") {
            if (word.attachedValue)
                return std::string(word.name) + " takes no value";
            (word.name == "--device-refresh" ? options_.refresh : options_.allUsers) = true;
            return std::nullopt;
        }
        if (word.name == "--device-status-format") {
            const auto value = Value(word);
            if (value && *value == "json")
                options_.statusFormat = StatusFormat::Json;
            else if (value && *value == "plain")
                options_.statusFormat = StatusFormat::Plain;
            else if (value && *value == "i3blocks")
                options_.statusFormat = StatusFormat::I3blocks;
            else
                return "--device-status-format needs json, plain or i3blocks";
            return std::nullopt;
        }
        if (word.name == "--device-registry") {
            const auto value = Value(word);
            if (!value || value->empty())
                return "--device-registry needs a directory";
            options_.registryFolder = std::filesystem::path(*value);
            return std::nullopt;
        }
        if (word.name == "--device-power") {
            const auto value = Value(word);
            const auto power = value ? ParsePower(*value) : std::nullopt;
            if (!power)
                return "--device-power needs real or simulated";
            options_.power = *power;
            return std::nullopt;
        }
        if (word.name == "--device-speed") {
            const auto value = Value(word);
            const auto speed = value ? ParseSpeed(*value) : std::nullopt;
            if (!speed)
                return "--device-speed needs a number from 1 to " + std::to_string(kMaxSpeed);
            options_.speed = *speed;
            return std::nullopt;
        }
        if (word.name == "--device-fail") {
            const auto value = Value(word);
            if (value && *value == "softkeys")
                options_.failSoftKeys = true;
            else if (value && *value == "view")
                options_.failView = true;
            else if (value && *value == "class")
                options_.failClass = true;
            else if (value && *value == "window")
                options_.failWindow = true;
            else
                return "--device-fail needs softkeys, view, class or window";
            return std::nullopt;
        }
        if (word.name == "--device-sysfs") {
            const auto value = Value(word);
            if (!value || value->empty())
                return "--device-sysfs needs a directory";
            options_.sysfsRoot = std::filesystem::path(*value);
            return std::nullopt;
        }
        return "unknown option " + ShownText(word.name);
    }

    // The attached value, else the next argument (whatever it looks like, so
    // that "--device-script -" reads standard input).
    std::optional<std::string_view> Value(const OptionWord& word)
    {
        if (word.attachedValue)
            return word.attachedValue;
        // The step comes before the read, so index_ rests on the value just taken. The argc_ and
        // null tests keep an option at the very end from reading past argv.
        if (index_ + 1 < argc_ && argv_[index_ + 1] != nullptr)
            return std::string_view(argv_[++index_]);
        return std::nullopt;
    }

    // The program takes no command line: a word that is no option is most
    // likely a script meant to be played.
    std::string NotAnOption(std::string_view argument) const
    {
        // Named by its place where its text cannot be shown as it is (the
        // suggestion is a command line to copy).
        const bool showable = !argument.empty() && ShowsAsItIs(argument);
        const std::string name = showable ? std::string(argument) : "FILE";
        return (showable ? "unexpected argument " + name : "argument " + std::to_string(index_) + " is not an option") +
               " (did you mean --device-script " + name + "?)";
    }

    int argc_;
    const char* const* argv_;
    // Place in argv of the argument being read, shared by Parse, Value and NotAnOption.
    int index_ = 0;
    DeviceOptions options_;
};

}  // namespace

Result<DeviceOptions> ParseDeviceOptions(int argc, const char* const* argv)
{
    if (argv == nullptr)
        return DeviceOptions{};
    return OptionsParser(argc, argv).Parse();
}

}  // namespace host

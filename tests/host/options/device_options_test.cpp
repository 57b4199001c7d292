// The host start-up's options: both value forms, the program's own
// arguments, and every kind of bad option.
#include "host/options/device_options.h"
#include "host/options/options_help.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace {

using host::DeviceOptions;
using Power = DeviceOptions::Power;

// Runs the parser on the arguments that follow the program's name.
host::Result<DeviceOptions> ParseArguments(const std::vector<std::string>& arguments)
{
    // The program's name takes place 0, so the first entry of arguments becomes argument 1, which
    // is how the "argument 1 is not an option" messages further down count.
    std::vector<const char*> argv{"pellworth"};
    // Bound by reference because argv keeps only pointers: c_str() of a per-turn copy would dangle
    // once that turn ended. The caller's vector outlives the parse, so its strings stay put.
    for (const auto& argument : arguments)
        argv.push_back(argument.c_str());
    // The array ends in a null pointer as main's argv does, and the count passed on leaves it out:
    // with one argument argv has three entries and the parser is told two.
    argv.push_back(nullptr);
    return host::ParseDeviceOptions(static_cast<int>(argv.size() - 1), argv.data());
}

// PrintToString quotes each argument and escapes control bytes, so a failure message tells an
// empty argument from none and sends no raw escape to the terminal.
std::string Describe(const std::vector<std::string>& arguments)
{
    std::string out = "arguments:";
    for (const auto& argument : arguments)
        // Appended in turn: GCC 12 at -O3 warns (-Wrestrict) on " " + text.
        out.append(" ").append(testing::PrintToString(argument));
    return out;
}

// An unset statusFormat prints as Json's number followed by "(unset)", which keeps it apart from
// an explicit Json. An option added to DeviceOptions has to be added here too, or a mismatch in it
// alone would print two lines that look the same.
std::string Describe(const DeviceOptions& options)
{
    std::ostringstream out;
    out << "{script " << testing::PrintToString(options.scriptPath) << ", power " << static_cast<int>(options.power)
        << ", speed " << options.speed << ", sysfs " << options.sysfsRoot << ", registry "
        << testing::PrintToString(options.registryFolder) << ", status " << options.status << "/" << static_cast<int>(options.statusFormat.value_or(host::StatusFormat::Json))
        << (options.statusFormat ? "" : " (unset)") << ", help " << options.help << ", version " << options.version
        << ", fail softkeys " << options.failSoftKeys << ", fail view " << options.failView
        << ", fail class " << options.failClass << ", fail window " << options.failWindow << "}";
    return out.str();
}

// Builds an expected value by naming only what differs from the defaults. Each method assigns,
// then yields *this through the comma operator, so calls chain on a temporary; the trailing
// .options copies the result out before that temporary is gone.
struct OptionsBuilder {
    DeviceOptions options;

    OptionsBuilder& Script(std::string path) { return options.scriptPath = std::move(path), *this; }
    OptionsBuilder& WithPower(Power power) { return options.power = power, *this; }
    OptionsBuilder& Speed(uint32_t speed) { return options.speed = speed, *this; }
    OptionsBuilder& Sysfs(std::string root) { return options.sysfsRoot = std::move(root), *this; }
    OptionsBuilder& Registry(std::string folder) { return options.registryFolder = std::move(folder), *this; }
    OptionsBuilder& Help() { return options.help = true, *this; }
    OptionsBuilder& Version() { return options.version = true, *this; }
    // Called without a format it leaves statusFormat empty, which is what --device-status alone
    // must parse to; the parser is not expected to fill in a format itself.
    OptionsBuilder& Status(std::optional<host::StatusFormat> format = std::nullopt)
    {
        return options.status = true, options.statusFormat = format, *this;
    }
    OptionsBuilder& FailSoftKeys() { return options.failSoftKeys = true, *this; }
    OptionsBuilder& FailView() { return options.failView = true, *this; }
    OptionsBuilder& FailClass() { return options.failClass = true, *this; }
    OptionsBuilder& FailWindow() { return options.failWindow = true, *this; }
};

TEST(DeviceOptionsTest, NoArgumentsGiveTheDefaults)
{
    const DeviceOptions defaults;
    // The defaults are pinned as literals first. The comparison further down has a
    // default-constructed value on one side, so by itself it would still pass if a default
    // changed.
    EXPECT_EQ(defaults.scriptPath, std::nullopt);
    EXPECT_EQ(defaults.power, Power::Default);
    EXPECT_EQ(defaults.speed, 1u);
    EXPECT_EQ(defaults.sysfsRoot, "/sys/class/power_supply");
    EXPECT_FALSE(defaults.help);

    // An argv with just the name is the usual call without arguments. The loop also passes a count
    // of 0 with a null array, which the parser has to accept without reading argv[0].
    const char* const onlyName[] = {"pellworth", nullptr};
    for (const host::Result<DeviceOptions>& parsed :
         {ParseArguments({}), host::ParseDeviceOptions(0, nullptr), host::ParseDeviceOptions(1, onlyName)}) {
        // ASSERT rather than EXPECT, since the next line dereferences the result and a failed one
        // holds no options.
        ASSERT_TRUE(parsed.Ok()) << parsed.Error().message;
        EXPECT_EQ(*parsed, defaults);
    }
}

TEST(DeviceOptionsTest, GoodArgumentsSetTheOptions)
{
    // Rules the rows pin: a value is split off at the first =, so a=b stays whole; a separate
    // value is taken as it comes, even --help; 0042 is decimal 42, not octal 34. A repeated speed
    // or registry takes the last value, while repeated --device-fail options add up. The status
    // format may come before --device-status.
    const struct {
        std::vector<std::string> arguments;
        DeviceOptions expected;
    } cases[] = {
        {{"--device-script", "run.txt"}, OptionsBuilder{}.Script("run.txt").options},
        {{"--device-script=run.txt"}, OptionsBuilder{}.Script("run.txt").options},
        {{"--device-script", "-"}, OptionsBuilder{}.Script("-").options},
        {{"--device-script=-"}, OptionsBuilder{}.Script("-").options},
        {{"--device-script=a=b"}, OptionsBuilder{}.Script("a=b").options},
        {{"--device-script", "--help"}, OptionsBuilder{}.Script("--help").options},
        {{"--device-power", "real"}, OptionsBuilder{}.WithPower(Power::Real).options},
        {{"--device-power=simulated"}, OptionsBuilder{}.WithPower(Power::Simulated).options},
        {{"--device-speed", "1"}, OptionsBuilder{}.Speed(1).options},
        {{"--device-speed=60"}, OptionsBuilder{}.Speed(60).options},
        {{"--device-speed", "100000"}, OptionsBuilder{}.Speed(100000).options},
        {{"--device-speed=0042"}, OptionsBuilder{}.Speed(42).options},
        {{"--device-speed=2", "--device-speed", "3"}, OptionsBuilder{}.Speed(3).options},
        {{"--device-sysfs", "/tmp/supply"}, OptionsBuilder{}.Sysfs("/tmp/supply").options},
        {{"--device-sysfs=relative dir"}, OptionsBuilder{}.Sysfs("relative dir").options},
        {{"--device-fail", "softkeys"}, OptionsBuilder{}.FailSoftKeys().options},
        {{"--device-fail=view", "--device-fail", "softkeys"}, OptionsBuilder{}.FailView().FailSoftKeys().options},
        {{"--device-fail", "class", "--device-fail=window"}, OptionsBuilder{}.FailClass().FailWindow().options},
        {{"--help"}, OptionsBuilder{}.Help().options},
        {{"-h"}, OptionsBuilder{}.Help().options},
        {{"--version"}, OptionsBuilder{}.Version().options},
        {{"-V"}, OptionsBuilder{}.Version().options},
        {{"--device-status"}, OptionsBuilder{}.Status().options},
        {{"--device-status", "--device-status-format", "plain"},
         OptionsBuilder{}.Status(host::StatusFormat::Plain).options},
        {{"--device-status-format=json", "--device-status"}, OptionsBuilder{}.Status(host::StatusFormat::Json).options},
        {{"--device-status", "--device-status-format=i3blocks"},
         OptionsBuilder{}.Status(host::StatusFormat::I3blocks).options},
        {{"--device-registry", "/tmp/copies"}, OptionsBuilder{}.Registry("/tmp/copies").options},
        {{"--device-registry=a", "--device-registry=b"}, OptionsBuilder{}.Registry("b").options},
        {{"--device-script=s", "--device-power=simulated", "--device-speed=5", "--device-sysfs=/ps", "--help"},
         OptionsBuilder{}.Script("s").WithPower(Power::Simulated).Speed(5).Sysfs("/ps").Help().options},
    };
    for (const auto& c : cases) {
        const auto result = ParseArguments(c.arguments);
        // A refused row is reported and skipped instead of ending the test, so one run shows every
        // broken row and *result is never read from a failure.
        if (!result) {
            ADD_FAILURE() << Describe(c.arguments) << "\nfailed: " << result.Error().message;
            continue;
        }
        const auto& options = *result;
        // Whole values are compared, so a row also fails when parsing its option disturbs another
        // one that should have kept its default.
        EXPECT_EQ(options, c.expected) << Describe(c.arguments) << "\ngot:      " << Describe(options)
                                       << "\nexpected: " << Describe(c.expected);
    }
}

TEST(DeviceOptionsTest, BadArgumentsNameTheProblem)
{
    // Both ends belong to the range: 1 and 100000 parse in the test above, 0 and 100001 are
    // refused here. 4294967297 is 2^32 + 1 and would pass as 1 if cut to 32 bits; the row of
    // twenty nines does not fit in 64 bits either.
    const std::string speed = "--device-speed needs a number from 1 to 100000";
    const std::string script = "--device-script needs a file name (- for standard input)";
    const std::string power = "--device-power needs real or simulated";
    const std::string sysfs = "--device-sysfs needs a directory";
    // The first problem from the left is the one reported, so --bogus hides --also-bogus, and a
    // good --help does not stop the check of what follows. A value after = is left out of the
    // echoed name. Script is refused when repeated, even with the same file. Literals such as
    // "\xc2\x9b" "31m" are split so that the digits are not read as part of the hex escape.
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"--frobnicate"}, "unknown option --frobnicate"},
        {{"--frobnicate=3"}, "unknown option --frobnicate"},
        {{"-x"}, "unknown option -x"},
        {{"-h=1"}, "-h takes no value"},
        {{"--version=2"}, "--version takes no value"},
        {{"-V=2"}, "-V takes no value"},
        {{"--device-script=a", "--device-script", "a"}, "--device-script is given twice; a run plays one script"},
        {{"--device-registry"}, "--device-registry needs a directory"},
        {{"--device-status=plain"}, "--device-status takes no value (its format is --device-status-format)"},
        {{"--device-status", "--device-status-format", "xml"}, "--device-status-format needs json, plain or i3blocks"},
        {{"--device-status-format", "plain"}, "--device-status-format needs --device-status"},
        {{"--device-status", "--device-script", "-"}, "--device-status and --device-script cannot be used together"},
        {{"--device-registry="}, "--device-registry needs a directory"},
        {{"-"}, "unknown option -"},
        {{"--"}, "unknown option --"},
        {{"--Device-speed=2"}, "unknown option --Device-speed"},
        {{"--device-spee=2"}, "unknown option --device-spee"},
        {{"--device-speed=2", "--bogus", "--also-bogus"}, "unknown option --bogus"},
        {{"--help=yes"}, "--help takes no value"},
        {{"--device-speed"}, speed},
        {{"--device-speed="}, speed},
        {{"--device-speed", "0"}, speed},
        {{"--device-speed", "100001"}, speed},
        {{"--device-speed=4294967297"}, speed},
        {{"--device-speed=99999999999999999999"}, speed},
        {{"--device-speed=-5"}, speed},
        {{"--device-speed=+5"}, speed},
        {{"--device-speed=0x10"}, speed},
        {{"--device-speed=1.5"}, speed},
        {{"--device-speed= 5"}, speed},
        {{"--device-speed", "fast"}, speed},
        {{"--device-script"}, script},
        {{"--device-script="}, script},
        {{"--device-script", ""}, script},
        {{"--device-power"}, power},
        {{"--device-power", "battery"}, power},
        {{"--device-power=REAL"}, power},
        {{"--device-sysfs"}, sysfs},
        {{"--device-fail"}, "--device-fail needs softkeys, view, class or window"},
        {{"--device-fail=screen"}, "--device-fail needs softkeys, view, class or window"},
        {{"--device-sysfs="}, sysfs},
        {{"examples/first-hour.script"},
         "unexpected argument examples/first-hour.script (did you mean --device-script examples/first-hour.script?)"},
        {{"--device-power", "real", "run.script", "--help"},
         "unexpected argument run.script (did you mean --device-script run.script?)"},
        {{"--device-status", "plain"}, "unexpected argument plain (did you mean --device-script plain?)"},
        {{"--help", "bad\xC3"}, "argument 2 is not an option (did you mean --device-script FILE?)"},
        // What the user typed is echoed, but never a byte that would act on
        // the terminal: escapes shown, or the argument named by its place.
        {{"--fr\x1b]2;owned\x07"}, "unknown option \"--fr\\x1b]2;owned\\x07\""},
        {{"--x\xc2\x9b" "31m=1"}, "unknown option \"--x\\xc2\\x9b31m\""},
        {{"run\x7f.script"}, "argument 1 is not an option (did you mean --device-script FILE?)"},
        {{"\xc2\x9b" "2J"}, "argument 1 is not an option (did you mean --device-script FILE?)"},
        {{""}, "argument 1 is not an option (did you mean --device-script FILE?)"},
    };
    for (const auto& c : cases) {
        const auto result = ParseArguments(c.arguments);
        // A row that parses is the failure here; printing the options it gave shows which value
        // was wrongly accepted.
        if (result) {
            ADD_FAILURE() << Describe(c.arguments) << "\nparsed as " << Describe(*result);
            continue;
        }
        // The text is matched exactly, so any rewording of a message in the parser has to be made
        // in this table as well.
        EXPECT_EQ(result.Error().message, c.message) << Describe(c.arguments);
    }
}

TEST(DeviceOptionsTest, HelpNamesEveryOptionAndEvent)
{
    // Each word is looked for anywhere in the text, so layout and order are free to change. The
    // list covers the option spellings, the default sysfs folder and the event forms; a new option
    // or event needs its own entry, as nothing here would notice it missing.
    const std::string help = host::DeviceOptionsHelp();
    for (const char* word : {"usage:", "--device-script FILE", "--device-power real|simulated", "--device-speed N",
                             "--device-sysfs DIR", "/sys/class/power_supply", "--device-registry DIR",
                             "-h, --help", "--version", "--device-status", "--device-status-format json|plain|i3blocks", "power AC LEVEL",
                             "fail softkeys", "fail view", "fail class", "fail window", "wait N", "press left", "press right", "type TEXT",
                             "key NAME", "sleep SECONDS", "show", "close"})
        EXPECT_NE(help.find(word), std::string::npos) << "the help text lacks " << word;
}

}  // namespace

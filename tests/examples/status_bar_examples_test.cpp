// The status-bar examples read as their own tools would read them, every
// option of the commands they run one that the program's --help lists, so
// that a renamed option cannot leave an example behind: the udev rule, which
// only the machine's udev applies, and what of Waybar's module the picture
// of it cannot show. Each bar also runs its example (i3blocks_test.sh,
// tmux_test.sh, polybar_test.sh, waybar_test.sh).
#include "support/json_value.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string ReadExample(const std::string& name)
{
    std::ifstream file(std::string(PELLWORTH_EXAMPLES) + "/status-bar/" + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string ProgramHelp()
{
    std::string help;
    if (FILE* pipe = popen(PELLWORTH_PROGRAM " --help", "r")) {
        char chunk[4096];
        std::size_t got = 0;
        while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
            help.append(chunk, got);
        pclose(pipe);
    }
    return help;
}

// The command runs the program (by the name given), with options --help
// lists.
void ExpectTheProgramsCommand(const std::string& command, const std::string& program)
{
    static const std::string help = ProgramHelp();
    ASSERT_NE(help.find("usage: pellworth"), std::string::npos) << help;
    std::istringstream words(command);
    std::string word;
    words >> word;
    EXPECT_EQ(word, program) << command;
    std::string option;
    while (words >> word) {
        if (!word.starts_with("--") && !option.empty()) {
            // The value of the option before it, one of those its --help line names.
            const std::size_t line = help.find("  " + option + " ");
            EXPECT_NE(help.substr(line, help.find('\n', line) - line).find(word), std::string::npos)
                << word << " as the value of " << option;
            option.clear();
            continue;
        }
        EXPECT_TRUE(word.starts_with("--")) << word << " in " << command;
        EXPECT_NE(help.find("  " + word + " "), std::string::npos) << "--help does not list " << word;
        option = word;
    }
}

// Waybar's configuration is JSON with // comments; here every comment is a
// line of its own, as Waybar would also take it.
std::string WithoutLineComments(const std::string& text)
{
    std::istringstream lines(text);
    std::string line;
    std::string json;
    while (std::getline(lines, line)) {
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line.compare(first, 2, "//") != 0)
            json += line + "\n";
    }
    return json;
}

TEST(StatusBarExamples, TheWaybarModuleIsJsonThatRunsTheStatusLinesAndAsksForARefreshOnAClick)
{
    const std::string text = ReadExample("waybar-module.jsonc");
    ASSERT_FALSE(text.empty());
    json::ParseResult parsed = json::Reader(WithoutLineComments(text)).Document();
    ASSERT_TRUE(parsed.value) << parsed.error;
    const json::Object* config = parsed.value->AsObject();
    ASSERT_NE(config, nullptr);
    ASSERT_EQ(config->count("custom/pellworth"), 1u);
    const json::Object* module = config->at("custom/pellworth").AsObject();
    ASSERT_NE(module, nullptr);

    auto member = [&](const char* name) {
        const std::string* value = module->count(name) ? module->at(name).String() : nullptr;
        return value ? *value : std::string("(no string \"") + name + "\")";
    };
    // JSON lines, which the status lines are by default.
    EXPECT_EQ(member("return-type"), "json");
    ExpectTheProgramsCommand(member("exec"), "pellworth");
    EXPECT_NE(member("exec").find("--device-status"), std::string::npos) << member("exec");
    EXPECT_EQ(member("exec").find("--device-status-format"), std::string::npos) << member("exec");
    ExpectTheProgramsCommand(member("on-click"), "pellworth");
    // With no "interval" Waybar keeps the command running and reads each
    // line, and a click must not start it again: the run would lose what it
    // has seen.
    EXPECT_EQ(module->count("interval"), 0u);
    ASSERT_EQ(module->count("exec-on-event"), 1u);
    const bool* execOnEvent = std::get_if<bool>(&module->at("exec-on-event").data);
    ASSERT_NE(execOnEvent, nullptr) << "exec-on-event is true or false";
    EXPECT_FALSE(*execOnEvent);
    // An icon a percentage band, from the line's percentage.
    EXPECT_NE(member("format").find("{icon}"), std::string::npos) << member("format");
    ASSERT_EQ(module->count("format-icons"), 1u);
    const json::Array* icons = std::get_if<json::Array>(&module->at("format-icons").data);
    ASSERT_NE(icons, nullptr) << "icons by percentage are an array";
    EXPECT_GE(icons->size(), 2u);
}

// The lines of the polybar module and the tmux status line that run the
// program: plain lines, asking for a Refresh on a click.
TEST(StatusBarExamples, ThePolybarAndTmuxExamplesRunThePlainLinesAndAskForARefreshOnAClick)
{
    const struct {
        const char* file;
        std::regex status;
        std::regex click;
    } cases[] = {
        {"polybar.ini", std::regex(R"(\nexec = ([^\n]*)\n)"), std::regex(R"(\nclick-left = ([^\n]*)\n)")},
        {"tmux.conf", std::regex(R"(#\((pellworth [^)]*)\))"), std::regex(R"(MouseDown1StatusRight run-shell -b '([^'>]*) >/dev/null')")},
    };
    for (const auto& c : cases) {
        const std::string text = ReadExample(c.file);
        std::smatch status, click;
        ASSERT_TRUE(std::regex_search(text, status, c.status)) << c.file;
        ExpectTheProgramsCommand(status[1], "pellworth");
        EXPECT_NE(status[1].str().find("--device-status-format plain"), std::string::npos) << c.file << ": " << status[1];
        ASSERT_TRUE(std::regex_search(text, click, c.click)) << c.file;
        EXPECT_EQ(click[1].str(), "pellworth --device-refresh") << c.file;
    }
}

// Each rule a line of comma-separated KEY[{attribute}] OPERATOR "value"
// pairs (udev(7)); a change of the mains supply runs the installed program
// by its full path, as udev runs programs.
TEST(StatusBarExamples, TheUdevRuleIsOneWellFormedRuleThatRunsTheInstalledProgramWhenTheMainsChange)
{
    const std::string text = ReadExample("90-pellworth-charger.rules");
    ASSERT_FALSE(text.empty());
    const std::regex pair(R"re(\s*([A-Z_]+)(\{[A-Za-z0-9_.-]+\})?\s*(==|!=|\+=|-=|:=|=)\s*"([^"]*)"\s*)re");
    std::istringstream lines(text);
    std::string line;
    std::vector<std::string> rules;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        rules.push_back(line);
        std::string matched;
        std::size_t at = 0;
        while (at < line.size()) {
            const std::size_t comma = line.find(',', at);
            const std::string field = line.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
            EXPECT_TRUE(std::regex_match(field, pair)) << "not KEY OP \"value\": '" << field << "' in " << line;
            at = comma == std::string::npos ? line.size() : comma + 1;
        }
    }
    ASSERT_EQ(rules.size(), 1u) << text;
    for (const char* part : {R"(SUBSYSTEM=="power_supply")", R"(ATTR{type}=="Mains")", R"(ACTION=="change")"})
        EXPECT_NE(rules[0].find(part), std::string::npos) << part << " in " << rules[0];
    std::smatch run;
    ASSERT_TRUE(std::regex_search(rules[0], run, std::regex(R"re(RUN\+="([^"]*)")re"))) << rules[0];
    ExpectTheProgramsCommand(run[1], "/usr/bin/pellworth");
}

}  // namespace

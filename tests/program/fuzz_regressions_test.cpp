// Inputs replayed through the fuzz targets' own entry points (fuzz/*_replay.h),
// so that the ordinary test build, and its sanitizer build, check them too:
// inputs at the edges each target guards (sizes of zero and one, lengths at
// their limit, numbers that overflow, views with no room), then every seed
// of the committed corpus the fuzzers start from. A crash the fuzzers find
// joins the table below with the input that caused it.
#include "fuzz/device_script_replay.h"
#include "fuzz/edit_control_replay.h"
#include "fuzz/format_message_replay.h"
#include "fuzz/key_decoder_replay.h"
#include "fuzz/resource_image_replay.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Replay = std::string (*)(std::span<const std::uint8_t>);

// One fuzz target as these tests see it. The replay function returns an empty string when the
// input was handled soundly and a description of the problem otherwise.
struct Target {
    const char* name;  // also the corpus folder's name
    Replay replay;
};

// A new target also needs a corpus folder of the same name with at least one seed in it, or the
// corpus test fails.
constexpr Target kTargets[] = {
    {"device_script", fuzz::ReplayDeviceScript},
    {"resource_image", fuzz::ReplayResourceImage},
    {"format_message", fuzz::ReplayFormatMessage},
    {"edit_control", fuzz::ReplayEditControl},
    {"key_decoder", fuzz::ReplayKeyDecoder},
};

Replay ReplayOf(std::string_view target)
{
    // The comparison is by the characters of the name, not by the pointer. A name that is not in
    // the table gives nullptr, which the caller must check before calling it.
    for (const Target& known : kTargets) {
        if (known.name == target)
            return known.replay;
    }
    return nullptr;
}

// A literal passed here ends at its first NUL, so a row that needs a zero byte joins it on with
// Bytes{0}.
Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Takes the left side by value and returns it extended, so the rows can chain several pieces. Mind
// the two ways to write a piece: Bytes{9, 2} is the two bytes 9 and 2, while Bytes(9, 2) is nine
// bytes of value 2.
Bytes operator+(Bytes left, const Bytes& right)
{
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

// Lowest byte first whatever the host's own order: 0x0000FFFF becomes FF FF 00 00. Two 16-bit
// fields packed into one value therefore have the first field in the low half.
Bytes Dwords(std::initializer_list<std::uint32_t> values)
{
    Bytes out;
    for (std::uint32_t value : values) {
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
    return out;
}

// The 32-byte empty entry that opens a resource image.
Bytes EmptyEntry() { return Dwords({0, 32, 0x0000FFFF, 0x0000FFFF, 0, 0, 0, 0}); }

// FormatMessageW's input: the choice byte (1 ignore inserts, 2 width byte,
// 4 argument array, 0x20 a size up to 2047), the width byte, the size, then
// the template in UTF-16.
Bytes Message(std::uint8_t choice, std::uint8_t width, std::uint16_t size, std::u16string_view text)
{
    // The size goes low byte first, as the text does: 900 is 0x0384 and is written as 84 03.
    Bytes out{choice, width, static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8)};
    for (char16_t unit : text) {
        out.push_back(static_cast<std::uint8_t>(unit));
        out.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return out;
}

// The edit window's input: style bits (1 multi-line, 2 auto-vscroll, 4
// auto-hscroll, 8 read-only, 0x10 scroll bar), the view's width and height,
// then the steps (edit_control_replay.h reads them).
Bytes Edit(std::uint8_t style, std::uint8_t width, std::uint8_t height, Bytes steps)
{
    return Bytes{style, width, height} + steps;
}

// One row of the table. The target must be a name from kTargets, and the description becomes part
// of the test's name.
struct Case {
    const char* target;
    const char* what;
    Bytes input;
};

// GoogleTest finds this by its name and argument type and uses it to print the parameter in place
// of its raw contents.
void PrintTo(const Case& row, std::ostream* out)
{
    *out << row.target << ": " << row.what << " (" << row.input.size() << " bytes)";
}

const std::vector<Case>& Cases()
{
    // Lengths are counted from the limits. "type " is 5 bytes, so the limit less 5 fills a line
    // exactly and the limit less 4 is one too many. Seven dwords and three bytes make 31, one
    // short of the 32-byte entry. The wrapping header size, 0xFFFFFFFC, added to offset 32 gives
    // 28 in 32 bits, a place before the entry itself. The string table has four bytes of data: a
    // length of 9, then a single unit.
    static const std::vector<Case> cases = {
        {"device_script", "an empty file", {}},
        {"device_script", "a line at the length limit, CR LF after it",
         Text("type ") + Bytes(host::kMaxScriptLineBytes - 5, 'x') + Text("\r\n")},
        {"device_script", "a line one byte too long", Text("type ") + Bytes(host::kMaxScriptLineBytes - 4, 'x')},
        {"device_script", "a NUL inside a line", Text("power 0 40") + Bytes{0} + Text("\nshow\n")},
        {"device_script", "numbers past their range", Text("power 1 256\nwait 4294967296\n")},
        {"device_script", "blank, comment and CR-only lines, no final LF", Text("\n\r\n#\n \t\nclose")},

        {"resource_image", "one byte short of the empty entry", Dwords({0, 32, 0x0000FFFF, 0x0000FFFF, 0, 0, 0}) +
                                                                     Bytes{0, 0, 0}},
        {"resource_image", "a header size that wraps", EmptyEntry() + Dwords({0, 0xFFFFFFFC, 0x0006FFFF, 0x0001FFFF})},
        {"resource_image", "a data size past the end",
         EmptyEntry() + Dwords({0xFFFFFFFF, 32, 0x0006FFFF, 0x0001FFFF, 0, 0x04090000, 0, 0})},
        {"resource_image", "a string table whose first entry runs past its data",
         EmptyEntry() + Dwords({4, 32, 0x0006FFFF, 0x0001FFFF, 0, 0x04090000, 0, 0, 0x00610009})},
        {"resource_image", "the last block of ids", EmptyEntry() + Dwords({4, 32, 0x0006FFFF, 0x1000FFFF, 0, 0x04090000,
                                                                            0, 0, 0x00000000}) +
                                                         Dwords({0x00620001})},
        {"resource_image", "a soft-key record that counts more keys than it has", Dwords({0xFFFF0000})},

        {"format_message", "an insert into no buffer", Message(0x00, 0, 0, u"%1")},
        {"format_message", "an insert into one unit", Message(0x04, 0, 1, u"%1!d!")},
        {"format_message", "a width read from a pointer", Message(0x04, 0, 23, u"%1!*s!")},
        {"format_message", "a lone % and an unterminated field", Message(0x00, 0, 20, u"%1!")},
        {"format_message", "the last insert, each way", Message(0x20, 0, 900, u"%99!*.*s!%99!I64x!%98!S!%n")},
        {"format_message", "a number and a string from one va_list slot", Message(0x00, 0, 20, u"%1!d!%1")},
        {"format_message", "wrapping at one column", Message(0x22, 1, 50, u"ab cd\r\n%1 %2!-5s!")},

        {"edit_control", "typing into a view of no cells", Edit(0x13, 0, 0, {0, 0, 0, 4, 1, 2, 1, 3, 9, 0})},
        {"edit_control", "a scroll bar that leaves no text column",
         Edit(0x11, 1, 3, {0, 0, 0, 2, 0, 4, 1, 4, 1, 5, 8, 3, 5, 9, 2})},
        {"edit_control", "a limit of one and a surrogate pair",
         Edit(0x01, 10, 4, {6, 1, 3, 1, 4, 11, 12, 0, 14, 0, 11, 0, 12, 5, 9, 3})},
        {"edit_control", "soft breaks shown, then read in small pieces",
         Edit(0x01, 4, 3, {4, 20, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 7, 1, 9, 2,
                           9, 5, 9, 7, 8, 3, 4, 9, 30})},
        {"edit_control", "selections far outside the text",
         Edit(0x01, 8, 2, {4, 3, 0, 1, 2, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xE0, 0, 0, 0, 0x80, 3, 1, 2, 0, 1, 5, 5})},
        {"edit_control", "a read-only view typed into and resized to nothing",
         Edit(0x19, 6, 3, {4, 4, 0, 1, 0, 1, 0, 8, 1, 8, 11, 0, 0, 14, 8, 0, 0, 8, 2, 2, 0, 4})},

        // The key decoder's input: the choice byte (1 UTF-8; the rest picks
        // the reads' lengths), then what the terminal sent.
        {"key_decoder", "nothing sent", Bytes{1}},
        {"key_decoder", "a lone Esc, Latin-1", Bytes{0, 0x1B}},
        {"key_decoder", "a number past any key's", Bytes{1} + Text("\x1b[4294967296~\x1b[1;99999999999D")},
        {"key_decoder", "a string never ended", Bytes{1} + Text("\x1b]0;title") + Bytes(300, 'x')},
        {"key_decoder", "Esc after Esc after Esc", Bytes{3} + Bytes(9, 0x1B) + Text("[A")},
        {"key_decoder", "UTF-8 lead bytes only, then a key", Bytes{1, 0xF4, 0xE0, 0xC2, 0xF0, 0x90, 0x0D}},
        {"key_decoder", "an ST breaking into a CSI", Bytes{1} + Text("\x1bP\x1b[D\x1b\\x")},
    };
    return cases;
}

class FuzzRegressionTest : public ::testing::TestWithParam<Case> {};

// A crash or a sanitizer report ends the run by itself; the comparison catches what the replay
// function noticed and described.
TEST_P(FuzzRegressionTest, ReplaysSoundly)
{
    const Case& row = GetParam();
    const Replay replay = ReplayOf(row.target);
    // A misspelled target in the table stops here with its name, before the null pointer could be
    // called.
    ASSERT_NE(replay, nullptr) << "no fuzz target named " << row.target;
    EXPECT_EQ(replay(row.input), "") << row.target << ": " << row.what;
}

INSTANTIATE_TEST_SUITE_P(Inputs, FuzzRegressionTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             // GoogleTest wants a different name for each instance, so two rows of
                             // one target may not share a description.
                             return support::CaseName(std::string(param.param.target) + " " + param.param.what);
                         });

// The macro is the corpus root, supplied by the build; each target has its own folder below it.
std::filesystem::path CorpusFolder(std::string_view target)
{
    return std::filesystem::path(PELLWORTH_FUZZ_CORPUS) / target;
}

TEST(FuzzCorpusTest, EverySeedReplaysSoundly)
{
    for (const Target& target : kTargets) {
        const std::filesystem::path folder = CorpusFolder(target.name);
        // Has to stop the test at once: the directory iterator below throws when the folder does
        // not exist.
        ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
        int seeds = 0;
        for (const auto& file : std::filesystem::directory_iterator(folder)) {
            std::ifstream in(file.path(), std::ios::binary);
            // Reads the raw bytes, white space included. The extra parentheses around the first
            // argument keep the line from being parsed as the declaration of a function.
            const Bytes input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // The files come in no fixed order, so the path is what identifies a failing seed. The
            // loop goes on after a failure, and one run reports every bad seed it reaches.
            EXPECT_EQ(target.replay(input), "") << file.path();
            ++seeds;
        }
        // An empty folder would otherwise pass without having checked anything.
        EXPECT_GT(seeds, 0) << "no seeds in " << folder;
    }
}

}  // namespace

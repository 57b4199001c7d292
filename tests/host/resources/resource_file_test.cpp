// The .res reader: the program's own compiled image, the choice among
// languages, and damaged images, each of which must end in a failure that
// says what is wrong and where.
#include "host/resources/program_image.h"
#include "host/resources/resource_file.h"
#include "support/resource_image_builder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>

namespace {

using host::ResourceEntry;
using host::ResourceFile;
using test::Bytes;

constexpr std::uint16_t kString = 6;
constexpr std::uint16_t kRcData = 10;

Bytes Text(const char* text)
{
    Bytes out;
    for (const char* c = text; *c; ++c)
        out.push_back(static_cast<std::byte>(*c));
    return out;
}

// One RCDATA resource, "abcd": the entry's fields sit at 32 (data size),
// 36 (header size), 40 (type), 44 (name), 48 (fixed fields) and 64 (data);
// the image ends at 68.
Bytes OneEntry() { return test::ImageBuilder().Add(kRcData, std::uint16_t{7}, 0x0409, Text("abcd")).Build(); }

// Overwrites four bytes in little-endian order: the value 0x24 at offset 36 is stored as 24 00 00
// 00. The image is taken by value, so the caller's copy stays as it was. The offset plus 3 must
// lie inside the image, because the index is not checked.
Bytes WithDword(Bytes image, std::size_t offset, std::uint32_t value)
{
    // The shift binds tighter than the mask, so each round moves byte i down to the lowest place
    // and then cuts off the rest.
    for (std::size_t i = 0; i < 4; ++i)
        image[offset + i] = static_cast<std::byte>(value >> (8 * i) & 0xFF);
    return image;
}

// The size should not exceed the image's own, since resize would then add zero bytes instead of
// cutting.
Bytes Truncated(Bytes image, std::size_t size)
{
    image.resize(size);
    return image;
}

Bytes Appended(Bytes image, std::size_t count)
{
    image.insert(image.end(), count, std::byte{0xAB});
    return image;
}

// An entry whose header (32 bytes at 32) starts with the given type name
// units and is otherwise filled with 0x41 ('A') up to its end.
Bytes HeaderOfUnits(std::initializer_list<std::uint16_t> units)
{
    Bytes image = test::EmptyEntry();
    test::AppendDword(image, 0);
    test::AppendDword(image, 32);
    for (std::uint16_t unit : units)
        test::AppendWord(image, unit);
    // The type name starts at 40, after the two size fields, which leaves 24 bytes or 12 units up
    // to 64. Units the caller does not give become 'A', so no NUL turns up by accident and a name
    // without its own NUL runs to the header's end.
    while (image.size() < 64)
        test::AppendWord(image, 'A');
    return image;
}

// The older format: 0xFF and a type number, 0xFF and a name number, the
// memory flags, the data size and the data.
Bytes SixteenBitImage()
{
    Bytes image{std::byte{0xFF}};
    test::AppendWord(image, kRcData);
    image.push_back(std::byte{0xFF});
    test::AppendWord(image, 7);
    test::AppendWord(image, 0x1030);
    test::AppendDword(image, 28);
    // The fields before the data take 12 bytes, so 28 more make 40. That is past the 32 bytes of
    // an empty entry, and the image must be refused for its format and not as truncated.
    return Appended(image, 28);
}

std::string Hex(std::size_t value)
{
    // The longest text is "0x", 16 digits for a 64-bit size and the NUL, 19 characters in all, so
    // it fits.
    char text[32];
    std::snprintf(text, sizeof text, "0x%zx", value);
    return text;
}

ResourceFile Parsed(std::span<const std::byte> image)
{
    host::Result<ResourceFile> read = ResourceFile::Read(image);
    EXPECT_TRUE(read.Ok()) << read.Error().message;
    return *std::move(read);
}

// An empty optional means that the image parsed. Callers test for it first, which lets them report
// an unexpected success under the name of their own case.
std::optional<std::string> ErrorOf(const Bytes& image)
{
    const host::Result<ResourceFile> read = ResourceFile::Read(image);
    if (read)
        return std::nullopt;
    return read.Error().message;
}

// The offset a failure's message names ("at offset 0x24").
std::size_t OffsetIn(const std::string& message)
{
    const std::string mark = "at offset 0x";
    const std::size_t at = message.find(mark);
    // Without the mark the result is SIZE_MAX, which fails both the equality and the upper bound
    // checks made on it, so a message that names no offset cannot pass. Otherwise stoul reads
    // hexadecimal digits up to the first other character: "at offset 0x24" gives 36.
    return at == std::string::npos ? SIZE_MAX : std::stoul(message.substr(at + mark.size()), nullptr, 16);
}

TEST(ResourceFileTest, ReadsTheProgramImage)
{
    const ResourceFile image = Parsed(host::ProgramImage());
    ASSERT_EQ(image.Entries().size(), 2u);

    // String resources are stored in blocks of 16, and the block's name is the string's number
    // divided by 16, plus 1. String 40000 is therefore in block 2501.
    const ResourceEntry* strings = image.Find(kString, 40000 / 16 + 1);
    ASSERT_NE(strings, nullptr);
    EXPECT_EQ(strings->language, host::kLanguageEnglishUnitedStates);
    EXPECT_EQ(strings->dataOffset % 4, 0u);
    EXPECT_EQ(image.Data(*strings).size(), strings->dataSize);

    const ResourceEntry* menuBar = image.Find(kRcData, 102);
    ASSERT_NE(menuBar, nullptr);
    EXPECT_EQ(menuBar->language, host::kLanguageEnglishUnitedStates);
    EXPECT_EQ(menuBar->dataSize, 32u);

    EXPECT_EQ(image.Find(kRcData, 101), nullptr);
    // Name 102 exists, but under RCDATA, so a lookup that ignored the type would find it here.
    EXPECT_EQ(image.Find(kString, 102), nullptr);
    EXPECT_TRUE(image.FindData(kRcData, 101).empty());
}

TEST(ResourceFileTest, PrefersEnglishUnitedStatesElseTakesTheFirstLanguage)
{
    // Name 5 has German before US English, so the preferred language must win over the order. Name
    // 6 has no US English, so its first entry, the French one, must be taken although German
    // follows.
    const Bytes image = test::ImageBuilder()
                            .Add(kRcData, std::uint16_t{5}, 0x0407, Text("de"))
                            .Add(kRcData, std::uint16_t{5}, 0x0409, Text("us"))
                            .Add(kRcData, std::uint16_t{6}, 0x040C, Text("fr"))
                            .Add(kRcData, std::uint16_t{6}, 0x0407, Text("de"))
                            .Build();
    const ResourceFile parsed = Parsed(image);
    EXPECT_EQ(parsed.FindData(kRcData, 5).size(), 2u);
    EXPECT_EQ(std::memcmp(parsed.FindData(kRcData, 5).data(), "us", 2), 0);
    EXPECT_EQ(std::memcmp(parsed.FindData(kRcData, 6).data(), "fr", 2), 0);
}

TEST(ResourceFileTest, ReadsStringNamesAndLooksUpNumbersOnly)
{
    const Bytes image = test::ImageBuilder()
                            .Add(std::u16string(u"PNG"), std::u16string(u"LOGO"), 0x0409, Text("x"))
                            .Add(kRcData, std::u16string(u"A"), 0x0409, Text("yz"))
                            .Build();
    const ResourceFile parsed = Parsed(image);
    ASSERT_EQ(parsed.Entries().size(), 2u);
    // std::get throws if the variant holds the other alternative, so these lines check that a name
    // was read as a string or as a number as well as its value.
    EXPECT_EQ(std::get<std::u16string>(parsed.Entries()[0].type), u"PNG");
    EXPECT_EQ(std::get<std::u16string>(parsed.Entries()[0].name), u"LOGO");
    EXPECT_EQ(parsed.Entries()[0].dataSize, 1u);
    EXPECT_EQ(std::get<std::uint16_t>(parsed.Entries()[1].type), kRcData);
    EXPECT_EQ(parsed.Entries()[1].dataSize, 2u);
    // The second entry is RCDATA with the string name "A". Looking up number 0 would find it if a
    // string name were treated as the number zero.
    EXPECT_EQ(parsed.Find(kRcData, 0), nullptr);
}

TEST(ResourceFileTest, KeepsItsOwnCopyOfTheImage)
{
    // The optional is declared outside the inner block so that the parsed file outlives the image.
    // By the time the data is compared the source vector is gone, and a file that only pointed
    // into it would read freed memory.
    std::optional<ResourceFile> parsed;
    {
        const Bytes image = OneEntry();
        parsed.emplace(Parsed(image));
    }
    const auto data = parsed->FindData(kRcData, 7);
    ASSERT_EQ(data.size(), 4u);
    EXPECT_EQ(std::memcmp(data.data(), "abcd", 4), 0);
}

TEST(ResourceFileTest, AcceptsAnImageWithoutResourcesOrWithoutTheLastPadding)
{
    // The empty entry that opens an image is a format marker and is not listed among the
    // resources.
    EXPECT_TRUE(Parsed(test::EmptyEntry()).Entries().empty());
    // Three bytes of data end the image one byte short of a DWORD boundary.
    const Bytes unpadded = Truncated(test::ImageBuilder().Add(kRcData, std::uint16_t{7}, 0x0409, Text("abc")).Build(), 67);
    EXPECT_EQ(Parsed(unpadded).FindData(kRcData, 7).size(), 3u);
}

struct DamagedImage {
    const char* fault;
    Bytes image;
    const char* message;  // a part of what the error must say
    // Where the message must place the fault: the start of the entry at 32 when its data does not
    // fit, 36 for a header size, 40 for the type, and the end of the data for bad padding.
    std::size_t offset;
};

TEST(ResourceFileTest, RejectsDamagedImagesSayingWhatAndWhere)
{
    // These 49 characters are longer than an empty entry, so the text gets past the length check
    // and is refused for its content.
    const std::string garbage = "This is a text file and no resource image at all.";
    // Two rows need arithmetic. Ten 'A' units fill 40 to 60 and the NUL ends at 62, so the 0xFFFF
    // there leaves no room for its number before 64. In the row with names too long, the type
    // takes 6 bytes and the name 4, ending at 50; padding to 52 and 16 bytes of fixed fields reach
    // 68, which is 0x24 bytes from 32.
    const DamagedImage cases[] = {
        {"empty", {}, "truncated: 0 bytes", 0},
        {"shorter than the empty entry", Truncated(OneEntry(), 31), "truncated: 31 bytes", 0},
        {"garbage", Text(garbage.c_str()), "not a 32-bit resource image", 0},
        {"16-bit image", SixteenBitImage(), "not a 32-bit resource image", 0},
        {"entry cut in its size fields", Truncated(OneEntry(), 36), "truncated entry: 4 bytes left", 32},
        {"entry cut in its header", Truncated(OneEntry(), 50), "header size 0x20 runs past the end of the image", 36},
        {"entry cut in its data", Truncated(OneEntry(), 66), "data size 0x4 runs past the end of the image (0x2 bytes left)", 32},
        {"data size past the end", WithDword(OneEntry(), 32, 0x100), "data size 0x100 runs past the end", 32},
        {"data size of 4 GiB", WithDword(OneEntry(), 32, 0xFFFFFFFF), "data size 0xffffffff runs past the end", 32},
        {"header size too small", WithDword(OneEntry(), 36, 0x10), "bad header size 0x10", 36},
        {"header size zero", WithDword(OneEntry(), 36, 0), "bad header size 0x0", 36},
        {"header size not a multiple of 4", WithDword(OneEntry(), 36, 0x22), "bad header size 0x22", 36},
        {"header size past the end", WithDword(OneEntry(), 36, 0xFFFFFFF0), "header size 0xfffffff0 runs past the end", 36},
        {"header larger than its fields", WithDword(OneEntry(), 36, 0x24), "header size 0x24 does not match its fields, which take 0x20 bytes", 36},
        {"name without NUL", HeaderOfUnits({'P', 'N', 'G'}), "the type runs to the end of its header with no terminating NUL", 40},
        {"empty name", HeaderOfUnits({0}), "the type is an empty name", 40},
        {"numeric name cut by the header's end",
         HeaderOfUnits({'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 0, 0xFFFF}),
         "the numeric name runs past the end of its header", 62},
        {"names too long for the header size", HeaderOfUnits({'A', 'A', 0, 0xFFFF, 7}),
         "header size 0x20 does not match its fields, which take 0x24 bytes", 36},
        {"a partial entry after the last", Appended(OneEntry(), 3), "truncated entry: 3 bytes left", 68},
        {"partial padding after the data",
         Truncated(test::ImageBuilder().Add(kRcData, std::uint16_t{7}, 0x0409, Text("ab")).Build(), 67),
         "truncated padding after the data", 66},
    };
    for (const DamagedImage& damaged : cases) {
        const std::optional<std::string> error = ErrorOf(damaged.image);
        // A case that parses is reported and skipped, so the remaining cases still run and the
        // empty optional is not dereferenced.
        if (!error) {
            ADD_FAILURE() << damaged.fault << ": parsed without an error";
            continue;
        }
        const std::string& what = *error;
        EXPECT_NE(what.find(damaged.message), std::string::npos)
            << damaged.fault << ": \"" << what << "\" does not say \"" << damaged.message << "\"";
        // The number is compared as well as the text below, because a search for "at offset 0x2"
        // would also succeed in "at offset 0x24". The text check in turn fixes the spelling, lower
        // case and without leading zeros.
        EXPECT_EQ(OffsetIn(what), damaged.offset) << damaged.fault << ": " << what;
        const std::string where = "at offset " + Hex(damaged.offset);
        EXPECT_NE(what.find(where), std::string::npos) << damaged.fault << ": \"" << what << "\" does not say " << where;
    }
}

// Every prefix of the real image, and the real image with any one byte
// overwritten, either parses or is rejected with an offset inside the image.
TEST(ResourceFileTest, NeverReadsPastADamagedImage)
{
    const auto program = host::ProgramImage();
    const Bytes original(program.begin(), program.end());
    auto check = [](const Bytes& image, const std::string& how) {
        const host::Result<ResourceFile> parsed = ResourceFile::Read(image);
        if (!parsed) {
            // The bound includes the size itself, since a fault may be found right at the end: an
            // image cut to 0 bytes fails at offset 0.
            EXPECT_LE(OffsetIn(parsed.Error().message), image.size()) << how << ": " << parsed.Error().message;
            return;
        }
        // An image that still parses must have every entry's data end inside it, or a later read
        // of that data would leave the buffer.
        for (const ResourceEntry& entry : parsed->Entries())
            EXPECT_LE(entry.dataOffset + entry.dataSize, image.size()) << how;
    };
    for (std::size_t size = 0; size < original.size(); ++size)
        check(Truncated(original, size), "cut to " + std::to_string(size) + " bytes");
    for (std::size_t at = 0; at < original.size(); ++at) {
        // Where the byte already has the chosen value the image is unchanged and simply parses,
        // which the check accepts.
        for (std::byte value : {std::byte{0x00}, std::byte{0x01}, std::byte{0x7F}, std::byte{0xFF}}) {
            // A new copy for each value keeps the damage to a single byte; changes would pile up
            // otherwise.
            Bytes image = original;
            image[at] = value;
            check(image, "byte " + std::to_string(at) + " set to " + std::to_string(std::to_integer<int>(value)));
        }
    }
}

}  // namespace

// LoadStringW over the program's compiled image, in each of its buffer forms,
// and over small images for what the program's script does not contain.
#include "device.h"
#include "host/resources/module.h"
#include "host/resources/program_image.h"
#include "support/resource_image_builder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

constexpr DWORD kUntouchedError = 0xDEADBEEF;
constexpr WCHAR kUntouchedUnit = u'#';

std::string Narrow(std::u16string_view text)
{
    std::string out;
    for (char16_t unit : text)
        out += unit < 0x80 ? static_cast<char>(unit) : '?';
    return out;
}

// What the device's form returns, as the program reads it.
LPCWSTR DevicePointer(HINSTANCE instance, UINT id, int size = 0)
{
    return (LPCWSTR)(INT_PTR)LoadStringW(instance, id, NULL, size);
}

HINSTANCE ProgramModule() { return *host::LoadModule(host::ProgramImage()); }

const std::u16string kErrorText = u"The soft keys or the report view could not be created, so Pellworth will close.";

struct CopyCase {
    UINT id;
    int size;
    int result;
    std::u16string buffer;  // what the buffer starts with afterwards
    DWORD error;            // the last error, for a failure
};

TEST(LoadStringTest, CopiesIntoTheBuffer)
{
    const HINSTANCE instance = ProgramModule();
    const std::u16string untouched(4, kUntouchedUnit);
    const CopyCase cases[] = {
        // The stored NUL is part of the string: copied, counted, then a terminator.
        {40001, 64, 8, std::u16string(u"Refresh\0\0", 9), kUntouchedError},
        {40001, 9, 8, std::u16string(u"Refresh\0\0", 9), kUntouchedError},
        {40001, 8, 7, std::u16string(u"Refresh\0", 8), kUntouchedError},
        {40001, 4, 3, std::u16string(u"Ref\0", 4), kUntouchedError},
        {40001, 2, 1, std::u16string(u"R\0", 2), kUntouchedError},
        {40001, 1, 0, untouched, kUntouchedError},
        {40002, 64, 2, std::u16string(u" \0\0", 3), kUntouchedError},
        {40003, 64, 23, std::u16string(u"Pellworth cannot start\0\0", 24), kUntouchedError},
        {40004, 256, static_cast<int>(kErrorText.size() + 1), kErrorText + u'\0', kUntouchedError},
        {40004, 10, 9, std::u16string(u"The soft \0", 10), kUntouchedError},
        // Empty entries of the block, ids of no block, ids beyond 16 bits.
        {40000, 64, 0, untouched, ERROR_RESOURCE_NAME_NOT_FOUND},
        {40005, 64, 0, untouched, ERROR_RESOURCE_NAME_NOT_FOUND},
        {40015, 64, 0, untouched, ERROR_RESOURCE_NAME_NOT_FOUND},
        {40016, 64, 0, untouched, ERROR_RESOURCE_NAME_NOT_FOUND},
        {1, 64, 0, untouched, ERROR_RESOURCE_NAME_NOT_FOUND},
        {0, 64, 0, untouched, ERROR_RESOURCE_NAME_NOT_FOUND},
        {0x10000 + 40001, 64, 0, untouched, ERROR_RESOURCE_NAME_NOT_FOUND},
        // A size the call cannot take.
        {40001, -1, 0, untouched, ERROR_INVALID_PARAMETER},
    };
    for (const CopyCase& c : cases) {
        std::u16string buffer(300, kUntouchedUnit);
        SetLastError(kUntouchedError);
        const int result = LoadStringW(instance, c.id, buffer.data(), c.size);
        const DWORD error = GetLastError();
        EXPECT_EQ(result, c.result) << "id " << c.id << " size " << c.size;
        EXPECT_EQ(error, c.error) << "id " << c.id << " size " << c.size;
        EXPECT_EQ(buffer.substr(0, c.buffer.size()), c.buffer)
            << "id " << c.id << " size " << c.size << ": buffer \"" << Narrow(buffer.substr(0, c.buffer.size()))
            << "\", expected \"" << Narrow(c.buffer) << "\"";
    }
}

struct PointerCase {
    UINT id;
    std::u16string text;  // up to the first NUL
    WORD storedLength;
};

const PointerCase kProgramStrings[] = {
    {40001, u"Refresh", 8},
    {40002, u" ", 2},
    {40003, u"Pellworth cannot start", 23},
    {40004, kErrorText, static_cast<WORD>(kErrorText.size() + 1)},
};

TEST(LoadStringTest, DeviceFormReturnsALowReadOnlyPointerToTheNulTerminatedString)
{
    const HINSTANCE instance = ProgramModule();
    for (const PointerCase& c : kProgramStrings) {
        const LPCWSTR text = DevicePointer(instance, c.id);
        ASSERT_NE(text, nullptr) << "id " << c.id;
        if constexpr (sizeof(void*) > sizeof(int)) {
            EXPECT_LT(reinterpret_cast<std::uintptr_t>(text), std::uintptr_t{1} << 31) << "id " << c.id;
        }
        EXPECT_EQ(std::u16string(text), c.text) << "id " << c.id << ": \"" << Narrow(text) << "\"";
        EXPECT_EQ(text[-1], c.storedLength) << "id " << c.id << ": the length word before the string";
        // The device takes a null buffer as this form whatever the size, and
        // every call hands out the same copy.
        EXPECT_EQ(DevicePointer(instance, c.id, 64), text) << "id " << c.id;
    }
}

TEST(LoadStringTest, DesktopFormStoresThePointerAndReturnsTheLength)
{
    const HINSTANCE instance = ProgramModule();
    for (const PointerCase& c : kProgramStrings) {
        LPCWSTR text = nullptr;
        const int result = LoadStringW(instance, c.id, reinterpret_cast<LPWSTR>(&text), 0);
        EXPECT_EQ(result, c.storedLength) << "id " << c.id;
        ASSERT_NE(text, nullptr) << "id " << c.id;
        EXPECT_EQ(text, DevicePointer(instance, c.id)) << "id " << c.id;
    }
}

TEST(LoadStringTest, PointerFormsGiveNothingForAMissingString)
{
    const HINSTANCE instance = ProgramModule();
    for (UINT id : {40000u, 40005u, 1u}) {
        SetLastError(kUntouchedError);
        EXPECT_EQ(DevicePointer(instance, id), nullptr) << "id " << id;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND)) << "id " << id;

        const auto untouched = reinterpret_cast<LPCWSTR>(std::uintptr_t{0x1234});
        LPCWSTR text = untouched;
        EXPECT_EQ(LoadStringW(instance, id, reinterpret_cast<LPWSTR>(&text), 0), 0) << "id " << id;
        EXPECT_EQ(text, untouched) << "id " << id;
    }
}

TEST(LoadStringTest, UnknownInstanceFindsNoResourceData)
{
    const HINSTANCE unknown[] = {
        nullptr,
        reinterpret_cast<HINSTANCE>(std::uintptr_t{1}),
        reinterpret_cast<HINSTANCE>(std::uintptr_t{0x10001}),
        reinterpret_cast<HINSTANCE>(std::uintptr_t{0x7FFF0000}),
    };
    for (HINSTANCE instance : unknown) {
        WCHAR buffer[8] = {kUntouchedUnit};
        SetLastError(kUntouchedError);
        EXPECT_EQ(LoadStringW(instance, 40001, buffer, 8), 0) << "instance " << instance;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND)) << "instance " << instance;
        EXPECT_EQ(buffer[0], kUntouchedUnit) << "instance " << instance;
        EXPECT_EQ(DevicePointer(instance, 40001), nullptr) << "instance " << instance;
    }
}

constexpr std::uint16_t kString = 6;

// The device's table holds exactly what the resource script gave: an entry
// written without its "\0" has no terminator, so its pointer reads on into the
// next entry's length word and text. The host shows the same, so a missing
// terminator in the script fails here as it would on the phone.
TEST(LoadStringTest, AStringStoredWithoutItsNulReadsOnAsOnTheDevice)
{
    const HINSTANCE instance = *host::LoadModule(test::ImageBuilder()
                                                    .Add(kString, std::uint16_t{7}, 0x0409,
                                                         test::StringBlock({u"", u"NoTerminator", u"Next", std::u16string(u"Last\0", 5)}))
                                                    .Build());
    const LPCWSTR text = DevicePointer(instance, 97);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text[-1], 12);
    const std::u16string readOn = u"NoTerminator" + std::u16string(1, 4) + u"Next" + std::u16string(1, 5) + u"Last";
    EXPECT_EQ(std::u16string(text), readOn) << "read as a NUL-terminated string: \"" << Narrow(text) << "\"";
    // An entry is its own units, with no NUL put after it.
    EXPECT_EQ(std::u16string(text, 12), u"NoTerminator");
    EXPECT_EQ(text[12], 4) << "the unit after the entry is the next entry's length word";

    // The copying form copies the length it is told and terminates the copy.
    WCHAR buffer[32];
    EXPECT_EQ(LoadStringW(instance, 97, buffer, 32), 12);
    EXPECT_EQ(std::u16string(buffer), u"NoTerminator");
    LPCWSTR pointer = nullptr;
    EXPECT_EQ(LoadStringW(instance, 97, reinterpret_cast<LPWSTR>(&pointer), 0), 12);
    EXPECT_EQ(pointer, text);
}

TEST(LoadStringTest, TakesTheEnglishUnitedStatesBlock)
{
    const HINSTANCE instance = *host::LoadModule(test::ImageBuilder()
                                                    .Add(kString, std::uint16_t{1}, 0x0407, test::StringBlock({u"Neu"}))
                                                    .Add(kString, std::uint16_t{1}, 0x0409, test::StringBlock({u"New"}))
                                                    .Add(kString, std::uint16_t{2}, 0x0407, test::StringBlock({u"Ende"}))
                                                    .Build());
    WCHAR buffer[16];
    EXPECT_EQ(LoadStringW(instance, 0, buffer, 16), 3);
    EXPECT_EQ(std::u16string(buffer), u"New");
    EXPECT_EQ(LoadStringW(instance, 16, buffer, 16), 4);
    EXPECT_EQ(std::u16string(buffer), u"Ende");
}

// A block cut short, or an entry longer than the rest of its block, loses
// that entry and the ones after it; the entries before it still load.
TEST(LoadStringTest, DamagedBlockKeepsTheEntriesBeforeTheDamage)
{
    test::Bytes overlong;
    test::AppendWord(overlong, 2);
    test::AppendWord(overlong, 'O');
    test::AppendWord(overlong, 'K');
    test::AppendWord(overlong, 50);  // fifty units claimed, two follow
    test::AppendWord(overlong, 'N');
    test::AppendWord(overlong, 'O');
    test::Bytes truncated = test::StringBlock({u"Yes", u"No"});
    truncated.resize(2 + 6 + 1);  // the second entry's length word is cut in half

    const HINSTANCE instance = *host::LoadModule(test::ImageBuilder()
                                                    .Add(kString, std::uint16_t{1}, 0x0409, overlong)
                                                    .Add(kString, std::uint16_t{2}, 0x0409, truncated)
                                                    .Build());
    struct {
        UINT id;
        const char16_t* text;  // null: not found
    } const cases[] = {{0, u"OK"}, {1, nullptr}, {2, nullptr}, {16, u"Yes"}, {17, nullptr}, {31, nullptr}};
    for (const auto& c : cases) {
        WCHAR buffer[16] = {};
        SetLastError(kUntouchedError);
        const int result = LoadStringW(instance, c.id, buffer, 16);
        if (c.text) {
            EXPECT_EQ(std::u16string(buffer), c.text) << "id " << c.id;
            EXPECT_EQ(result, static_cast<int>(std::u16string(c.text).size())) << "id " << c.id;
        } else {
            EXPECT_EQ(result, 0) << "id " << c.id;
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND)) << "id " << c.id;
        }
    }
}

}  // namespace

// Instance handles and the resources found through them.
#include "host/resources/module.h"
#include "host/resources/program_image.h"
#include "support/resource_image_builder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

constexpr WORD kRcData = 10;

// The images built here differ only in their text: each holds one RCDATA resource named 3 in
// language 0x0409. Two calls with the same text give equal bytes in separate buffers, which the
// handle tests rely on. The terminating NUL is not stored, so "first" becomes 5 bytes.
test::Bytes ImageWith(const char* text)
{
    test::Bytes data;
    for (const char* c = text; *c; ++c)
        data.push_back(static_cast<std::byte>(*c));
    return test::ImageBuilder().Add(kRcData, std::uint16_t{3}, 0x0409, data).Build();
}

TEST(ModuleTest, HandlesAreEvenDistinctAndStableForTheSameImage)
{
    const HINSTANCE program = *host::LoadModule(host::ProgramImage());
    const HINSTANCE other = *host::LoadModule(ImageWith("other"));
    for (HINSTANCE handle : {program, other}) {
        EXPECT_NE(handle, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(handle) % 2, 0u) << handle;
    }
    EXPECT_NE(program, other);
    EXPECT_EQ(*host::LoadModule(host::ProgramImage()), program);
    // ImageWith builds a new vector on this call, so the handle can match only if modules are told
    // apart by their bytes and not by the address of the buffer.
    EXPECT_EQ(*host::LoadModule(ImageWith("other")), other);  // same bytes, another buffer
}

TEST(ModuleTest, FindsEachModulesOwnResources)
{
    const HINSTANCE first = *host::LoadModule(ImageWith("first"));
    const HINSTANCE second = *host::LoadModule(ImageWith("second!"));
    ASSERT_NE(host::FindModule(first), nullptr);
    const auto data = host::FindResourceData(first, kRcData, 3);
    ASSERT_EQ(data.size(), 5u);
    EXPECT_EQ(std::memcmp(data.data(), "first", 5), 0);
    // Both modules use the same type and name, so the size tells whose data came back: 7 bytes for
    // "second!" against 5 for "first".
    EXPECT_EQ(host::FindResourceData(second, kRcData, 3).size(), 7u);
    // The type and the name must both match. Here the name differs, and on the next line the type
    // does.
    EXPECT_TRUE(host::FindResourceData(first, kRcData, 4).empty());
    EXPECT_TRUE(host::FindResourceData(first, 6, 3).empty());
}

TEST(ModuleTest, UnknownHandlesFindNothing)
{
    const HINSTANCE unknown[] = {
        nullptr,
        reinterpret_cast<HINSTANCE>(std::uintptr_t{2}),
        reinterpret_cast<HINSTANCE>(std::uintptr_t{0x10002}),
        reinterpret_cast<HINSTANCE>(std::uintptr_t{0x7FFF0000}),
    };
    for (HINSTANCE handle : unknown) {
        EXPECT_EQ(host::FindModule(handle), nullptr) << handle;
        // The program's own image does hold RCDATA 102, so a lookup that fell back to it for an
        // unknown handle would return data and fail here.
        EXPECT_TRUE(host::FindResourceData(handle, kRcData, 102).empty()) << handle;
    }
}

TEST(ModuleTest, MalformedImageIsRefused)
{
    // Forty bytes are more than the 32 of an empty entry, so the refusal has to come from the
    // content and not from the length.
    const test::Bytes damaged(40, std::byte{0x5A});
    EXPECT_FALSE(host::LoadModule(damaged).Ok());
}

}  // namespace

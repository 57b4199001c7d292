// The program's compiled resources (shell/pellworth.rc as a .res image),
// embedded in the executable by the pellworth_resources object library:
// link that library to use this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" const unsigned char pellworth_resource_image[];
extern "C" const unsigned char pellworth_resource_image_end[];

namespace host {

inline std::span<const std::byte> ProgramImage()
{
    // Two symbols, not one array: measure through their addresses.
    const auto begin = reinterpret_cast<std::uintptr_t>(pellworth_resource_image);
    const auto end = reinterpret_cast<std::uintptr_t>(pellworth_resource_image_end);
    return {reinterpret_cast<const std::byte*>(pellworth_resource_image), static_cast<std::size_t>(end - begin)};
}

}  // namespace host

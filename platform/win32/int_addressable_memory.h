// Memory that an int can point to: a private region that ends at or below
// 2^31, so every address in it survives a round trip through a positive int,
// whatever the process's pointer size.
#pragma once

#include "desktop_services.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace desktop {

constexpr std::uintptr_t kIntAddressLimit = std::uintptr_t{1} << 31;

class IntAddressableMemory {
public:
    // Read-write memory of at least the size, or nullopt if none is free
    // low enough.
    static std::optional<IntAddressableMemory> Allocate(std::size_t bytes);

    IntAddressableMemory(IntAddressableMemory&& other) noexcept;
    IntAddressableMemory& operator=(IntAddressableMemory&& other) noexcept;
    IntAddressableMemory(const IntAddressableMemory&) = delete;
    IntAddressableMemory& operator=(const IntAddressableMemory&) = delete;
    ~IntAddressableMemory();

    void* Address() const { return address_; }

    // From then on a write faults, as a write into the device's resources does.
    bool MakeReadOnly();

private:
    IntAddressableMemory(void* address, std::size_t size) : address_(address), size_(size) {}

    void* address_;
    std::size_t size_;
};

}  // namespace desktop

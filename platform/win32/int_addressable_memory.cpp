#include "int_addressable_memory.h"

#include <utility>

namespace desktop {

namespace {

// VirtualAlloc places regions on this boundary.
constexpr std::uintptr_t kGranularity = 0x10000;
// Where to ask for a region when the system's own choice is too high: the low
// 2 GiB hold little besides the system's early allocations, so well-spaced
// addresses from 256 MiB on are normally free.
constexpr std::uintptr_t kFirstHint = 0x10000000;
constexpr std::uintptr_t kHintStep = 0x01000000;

void* AllocateAt(std::uintptr_t address, std::size_t size)
{
    return VirtualAlloc(reinterpret_cast<void*>(address), size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

bool EndsLowEnough(const void* address, std::size_t size)
{
    const auto start = reinterpret_cast<std::uintptr_t>(address);
    return start <= kIntAddressLimit && size <= kIntAddressLimit - start;
}

}  // namespace

std::optional<IntAddressableMemory> IntAddressableMemory::Allocate(std::size_t bytes)
{
    const std::size_t size = (bytes + kGranularity - 1) / kGranularity * kGranularity;
    if (size == 0 || size > kIntAddressLimit - kFirstHint)
        return std::nullopt;

    // A 32-bit process that is not large-address aware is always given low
    // memory; a 64-bit one with address randomisation rarely is.
    if (void* anywhere = AllocateAt(0, size)) {
        if (EndsLowEnough(anywhere, size))
            return IntAddressableMemory(anywhere, size);
        VirtualFree(anywhere, 0, MEM_RELEASE);
    }
    for (std::uintptr_t hint = kFirstHint; hint <= kIntAddressLimit - size; hint += kHintStep) {
        if (void* low = AllocateAt(hint, size))
            return IntAddressableMemory(low, size);
    }
    return std::nullopt;
}

IntAddressableMemory::IntAddressableMemory(IntAddressableMemory&& other) noexcept
    : address_(std::exchange(other.address_, nullptr)), size_(std::exchange(other.size_, 0))
{
}

IntAddressableMemory& IntAddressableMemory::operator=(IntAddressableMemory&& other) noexcept
{
    std::swap(address_, other.address_);
    std::swap(size_, other.size_);
    return *this;
}

IntAddressableMemory::~IntAddressableMemory()
{
    if (address_)
        VirtualFree(address_, 0, MEM_RELEASE);
}

bool IntAddressableMemory::MakeReadOnly()
{
    DWORD previous = 0;
    return VirtualProtect(address_, size_, PAGE_READONLY, &previous) != FALSE;
}

}  // namespace desktop

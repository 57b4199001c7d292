// The counting wrappers that the program's renamed allocator calls reach (see
// bench/CMakeLists.txt for the renaming). Each counts, then forwards to the
// allocator the program meant to call.
#include "program_allocations.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

std::atomic<std::uint64_t> g_programAllocations{0};

void Count()
{
    g_programAllocations.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

namespace bench {

std::uint64_t ProgramAllocations()
{
    return g_programAllocations.load(std::memory_order_relaxed);
}

}  // namespace bench

// The renamed symbols are plain C names, so the wrappers have C linkage.
extern "C" {

void* pellworth_counted_malloc(std::size_t size)
{
    Count();
    return std::malloc(size);
}

void* pellworth_counted_calloc(std::size_t count, std::size_t size)
{
    Count();
    return std::calloc(count, size);
}

void* pellworth_counted_realloc(void* block, std::size_t size)
{
    Count();
    return std::realloc(block, size);
}

void* pellworth_counted_aligned_alloc(std::size_t alignment, std::size_t size)
{
    Count();
    return std::aligned_alloc(alignment, size);
}

int pellworth_counted_posix_memalign(void** block, std::size_t alignment, std::size_t size)
{
    Count();
    return posix_memalign(block, alignment, size);
}

char* pellworth_counted_strdup(const char* text)
{
    Count();
    return strdup(text);
}

char* pellworth_counted_strndup(const char* text, std::size_t length)
{
    Count();
    return strndup(text, length);
}

void* pellworth_counted_new(std::size_t size)
{
    Count();
    return ::operator new(size);
}

void* pellworth_counted_new_array(std::size_t size)
{
    Count();
    return ::operator new[](size);
}

void* pellworth_counted_new_nothrow(std::size_t size, const std::nothrow_t& tag) noexcept
{
    Count();
    return ::operator new(size, tag);
}

void* pellworth_counted_new_array_nothrow(std::size_t size, const std::nothrow_t& tag) noexcept
{
    Count();
    return ::operator new[](size, tag);
}

void* pellworth_counted_new_aligned(std::size_t size, std::align_val_t alignment)
{
    Count();
    return ::operator new(size, alignment);
}

void* pellworth_counted_new_array_aligned(std::size_t size, std::align_val_t alignment)
{
    Count();
    return ::operator new[](size, alignment);
}

}  // extern "C"

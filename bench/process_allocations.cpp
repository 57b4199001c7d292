// The process-wide hook: this executable's malloc, calloc and realloc take
// the place of the C library's for every library in the process, count, and
// forward to glibc's own entry points.
#include "process_allocations.h"

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PELLWORTH_BENCH_ALLOCATOR_HOOK 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define PELLWORTH_BENCH_ALLOCATOR_HOOK 0
#endif
#endif
#if !defined(PELLWORTH_BENCH_ALLOCATOR_HOOK) && defined(__GLIBC__)
#define PELLWORTH_BENCH_ALLOCATOR_HOOK 1
#endif
#if !defined(PELLWORTH_BENCH_ALLOCATOR_HOOK)
#define PELLWORTH_BENCH_ALLOCATOR_HOOK 0
#endif

#if PELLWORTH_BENCH_ALLOCATOR_HOOK

namespace {

// Constant-initialised: the loader may allocate before any constructor runs.
constinit std::atomic<std::uint64_t> g_processAllocations{0};

}  // namespace

// glibc's allocator under its own names.
extern "C" void* __libc_malloc(std::size_t size) noexcept;
extern "C" void* __libc_calloc(std::size_t count, std::size_t size) noexcept;
extern "C" void* __libc_realloc(void* block, std::size_t size) noexcept;

extern "C" void* malloc(std::size_t size) noexcept
{
    g_processAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

extern "C" void* calloc(std::size_t count, std::size_t size) noexcept
{
    g_processAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* block, std::size_t size) noexcept
{
    g_processAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(block, size);
}

namespace bench {

std::optional<std::uint64_t> ProcessAllocations()
{
    return g_processAllocations.load(std::memory_order_relaxed);
}

}  // namespace bench

#else

namespace bench {

std::optional<std::uint64_t> ProcessAllocations()
{
    return std::nullopt;
}

}  // namespace bench

#endif

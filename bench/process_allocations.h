// Every heap allocation in this process, the host device's included: a
// counting hook on malloc, calloc and realloc (operator new reaches them too).
#pragma once

#include <cstdint>
#include <optional>

namespace bench {

// Allocations made since the process started; empty when the hook is not
// built in (under a sanitizer, whose runtime owns the allocator).
std::optional<std::uint64_t> ProcessAllocations();

}  // namespace bench

// Heap allocations made by the program's own code (estimate/ and shell/).
// The benchmark links a copy of that code whose allocator calls are renamed
// to counting wrappers, so this count holds nothing the host device does.
#pragma once

#include <cstdint>

namespace bench {

// Allocations the program's code has asked for since the process started.
std::uint64_t ProgramAllocations();

}  // namespace bench

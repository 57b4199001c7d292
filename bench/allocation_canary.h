// Compiled into the program's counted copy alongside its code: each call
// makes one allocation of the kind its name says, so the benchmark can show
// that the program's allocations really are counted.
#pragma once

#include <cstddef>

namespace bench {

int* CanaryNew();
void* CanaryMalloc(std::size_t size);

}  // namespace bench

/*
 * Each call hands its caller one new block to release, with delete for CanaryNew and free for
 * CanaryMalloc.
 */
#include "allocation_canary.h"

#include <cstdlib>

namespace bench {

int* CanaryNew()
{
    return new int(7);
}

void* CanaryMalloc(std::size_t size)
{
    return std::malloc(size);
}

}  // namespace bench

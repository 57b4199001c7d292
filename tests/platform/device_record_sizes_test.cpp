// The records whose size the phone fixes. On a 32-bit build (the phone's
// word size, checked under emulation) the soft-key bar request must be the
// device's 36 bytes; the power record is 24 bytes on every build.
#include "device.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

// win32_api.h checks the 36 bytes only where UINTPTR_MAX says 32-bit: a build
// with 4-byte pointers must really take that branch.
static_assert(sizeof(void*) != 4 || UINTPTR_MAX == 0xffffffffu, "a 32-bit build must see a 32-bit UINTPTR_MAX");

TEST(DeviceRecordSizes, MatchTheDevice)
{
    std::printf("pointer %zu bytes, SHMENUBARINFO %zu bytes, SYSTEM_POWER_STATUS_EX %zu bytes\n", sizeof(void*),
                sizeof(SHMENUBARINFO), sizeof(SYSTEM_POWER_STATUS_EX));
    EXPECT_EQ(sizeof(SYSTEM_POWER_STATUS_EX), 24u);
    // A 64-bit host lays the request out with its own pointers; only the
    // device's word size fixes it.
    if (sizeof(void*) == 4) {
        EXPECT_EQ(sizeof(SHMENUBARINFO), 36u) << "the 32-bit device's soft-key bar request";
    }
}

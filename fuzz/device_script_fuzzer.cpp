// libFuzzer target: the device-script parser.
#include "device_script_replay.h"

#include <cstdio>
#include <cstdlib>

// Prints the fault that ReplayDeviceScript finds, if there is one, and aborts, since libFuzzer
// takes a crash as a failure.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string fault = fuzz::ReplayDeviceScript({data, size});
    if (!fault.empty()) {
        std::fprintf(stderr, "device script: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}

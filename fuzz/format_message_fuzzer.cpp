// libFuzzer target: FormatMessageW over arbitrary templates.
#include "format_message_replay.h"

#include <cstdio>
#include <cstdlib>

// Replays one input and aborts when the replay describes a fault, because libFuzzer reports a
// crash, not a return value.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string fault = fuzz::ReplayFormatMessage({data, size});
    if (!fault.empty()) {
        std::fprintf(stderr, "FormatMessageW: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}

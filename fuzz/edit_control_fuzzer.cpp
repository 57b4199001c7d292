// libFuzzer target: the edit window fed random sequences of its messages and keys.
#include "edit_control_replay.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string fault = fuzz::ReplayEditControl({data, size});
    if (!fault.empty()) {
        std::fprintf(stderr, "edit control: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}

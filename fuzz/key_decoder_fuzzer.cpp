// libFuzzer target: the terminal's key decoder fed any bytes, in any reads.
#include "key_decoder_replay.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string fault = fuzz::ReplayKeyDecoder({data, size});
    if (!fault.empty()) {
        std::fprintf(stderr, "key decoder: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}

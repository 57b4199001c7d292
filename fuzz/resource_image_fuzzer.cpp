// libFuzzer target: the .res reader, the string tables LoadStringW serves
// from a loaded image, and the soft-key bar record.
#include "resource_image_replay.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string fault = fuzz::ReplayResourceImage({data, size});
    if (!fault.empty()) {
        std::fprintf(stderr, "resource image: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}

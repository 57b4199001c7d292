// Whether a test may run the program under a tight limit of descriptors in
// this build: an emulator's or the sanitizers' own descriptors would count
// against the limit too.
#pragma once

namespace support {

// Why not, or null where it may.
inline const char* WhyNoTightDescriptorLimit()
{
#if defined(PELLWORTH_PROGRAM_EMULATED)
    return "the emulator's own descriptors count against the limit";
#elif defined(__SANITIZE_ADDRESS__)
    return "the sanitizers' checks open descriptors of their own (a pipe to test memory)";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return "the sanitizers' checks open descriptors of their own (a pipe to test memory)";
#endif
#endif
    return nullptr;
}

}  // namespace support

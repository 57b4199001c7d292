// Names for the cases of a parameterised test: words become one identifier
// (letters and digits kept, every other run of characters one '_'), so that
// a case's CTest name is the GoogleTest name, readable and ready for
// --gtest_filter, and never a print of the parameter's bytes.
#pragma once

#include <string>
#include <string_view>

namespace support {

inline std::string CaseName(std::string_view words)
{
    std::string name;
    for (const char c : words) {
        const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (letterOrDigit)
            name += c;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    return name.empty() ? "empty" : name;
}

// The generator for INSTANTIATE_TEST_SUITE_P of a parameter with a `name`.
struct NamedCase {
    template <typename Info>
    std::string operator()(const Info& info) const
    {
        return CaseName(info.param.name);
    }
};

}  // namespace support

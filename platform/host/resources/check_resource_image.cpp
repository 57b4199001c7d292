// Parses a compiled resource image with the host's reader, as a build step:
// a malformed image, or one that holds no resources, fails the build.
#include "host/resources/resource_file.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <span>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s IMAGE.res\n", argv[0]);
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "%s: cannot be read\n", argv[1]);
        return 1;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    try {
        const host::ResourceFile image(std::as_bytes(std::span(bytes)));
        if (image.Entries().empty()) {
            std::fprintf(stderr, "%s: holds no resources\n", argv[1]);
            return 1;
        }
    } catch (const host::ResourceFormatError& error) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.what());
        return 1;
    }
    return 0;
}

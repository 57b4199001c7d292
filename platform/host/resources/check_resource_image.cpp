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
    const host::Result<host::ResourceFile> image = host::ResourceFile::Read(std::as_bytes(std::span(bytes)));
    if (!image) {
        std::fprintf(stderr, "%s: %s\n", argv[1], image.Error().message.c_str());
        return 1;
    }
    if (image->Entries().empty()) {
        std::fprintf(stderr, "%s: holds no resources\n", argv[1]);
        return 1;
    }
    return 0;
}

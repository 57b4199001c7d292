#include "host/script/script_file.h"

#include "host/device/file_descriptor.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

ScriptFileError Failure(const std::string& path, int error)
{
    const std::string name = path == "-" ? "from standard input" : path;
    return ScriptFileError{"cannot read the device script " + name + ": " + std::strerror(error)};
}

}  // namespace

std::variant<std::string, ScriptFileError> ReadScriptFile(const std::string& path)
{
    // Standard input is read where it is and left open.
    const bool standardInput = path == "-";
    FileDescriptor opened(standardInput ? -1 : open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    const int fd = standardInput ? STDIN_FILENO : opened.Get();
    if (fd < 0)
        return Failure(path, errno);
    // A folder opens like a file; it is named for what it is.
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISDIR(status.st_mode))
        return Failure(path, EISDIR);

    std::string text;
    char chunk[65536];
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return Failure(path, errno);
        if (got == 0)
            return text;
        text.append(chunk, static_cast<size_t>(got));
    }
}

}  // namespace host

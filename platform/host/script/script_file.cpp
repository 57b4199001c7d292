#include "host/script/script_file.h"

#include "host/device/file_descriptor.h"
#include "host/device/stop_signals.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string Name(const std::string& path) { return path == "-" ? "from standard input" : path; }

ScriptFileError Failure(const std::string& path, int error)
{
    return ScriptFileError{"cannot read the device script " + Name(path) + ": " + std::strerror(error)};
}

}  // namespace

std::variant<std::string, ScriptFileError, ScriptFileStopped> ReadScriptFile(const std::string& path)
{
    // Standard input is read where it is and left open. A file is opened
    // without waiting (a FIFO's open would wait for a writer, deaf to the
    // stop signals); its reads then wait in poll.
    const bool standardInput = path == "-";
    FileDescriptor opened(standardInput ? -1 : open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    const int fd = standardInput ? STDIN_FILENO : opened.Get();
    if (fd < 0)
        return Failure(path, errno);
    // A folder opens like a file; it is named for what it is.
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISDIR(status.st_mode))
        return Failure(path, EISDIR);

    // A regular file's size is known: read into room made once.
    std::string text;
    if (S_ISREG(status.st_mode) && status.st_size > 0)
        text.reserve(std::min<size_t>(static_cast<size_t>(status.st_size), kMaxScriptBytes + 1));
    char chunk[65536];
    for (;;) {
        if (!WaitReadyOrStopped(fd, POLLIN))
            return ScriptFileStopped{};
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got < 0)
            return Failure(path, errno);
        if (got == 0)
            break;
        if (text.size() + static_cast<size_t>(got) > kMaxScriptBytes)
            return ScriptFileError{"the device script " + Name(path) + " holds more than " +
                                   std::to_string(kMaxScriptBytes) + " bytes (1 MiB), the most a script may hold"};
        text.append(chunk, static_cast<size_t>(got));
    }
    if (std::string_view(text).starts_with(kByteOrderMark))
        text.erase(0, kByteOrderMark.size());
    return text;
}

}  // namespace host

#include "host/script/script_file.h"

#include "host/base/file_descriptor.h"
#include "host/base/stop_signals.h"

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

Failure ReadFailure(const std::string& path, int error)
{
    return Fail("cannot read the device script " + Name(path) + ": " + std::strerror(error), error);
}

}  // namespace

Result<std::string> ReadScriptFile(const std::string& path)
{
    // Standard input is read where it is and left open. A file is opened
    // without waiting (a FIFO's open would wait for a writer, deaf to the
    // stop signals); its reads then wait in poll.
    const bool standardInput = path == "-";
    FileDescriptor opened(standardInput ? -1 : open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    const int fd = standardInput ? STDIN_FILENO : opened.Get();
    if (fd < 0)
        return ReadFailure(path, errno);
    // A folder opens like a file; it is named for what it is.
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISDIR(status.st_mode))
        return ReadFailure(path, EISDIR);

    // Read straight into the text. A regular file whose size is known gets
    // room for it whole and a byte more, so that its one read comes back
    // short, which for such a file means its end: no read more to find it.
    // Anything else (a pipe, a terminal, a file that says it is empty, as
    // /proc's do) is read until a read finds nothing, in room that doubles.
    const bool sized = S_ISREG(status.st_mode) && status.st_size > 0;
    std::string text;
    text.resize(sized ? std::min<size_t>(static_cast<size_t>(status.st_size), kMaxScriptBytes) + 1 : 4096);
    size_t have = 0;
    for (;;) {
        // A regular file is always ready (and a poll would say so at once, a
        // stop or not): only what can make a read wait is waited on first.
        if (!S_ISREG(status.st_mode) && !WaitReadyOrStopped(fd, POLLIN))
            return Stopped();
        const ssize_t got = read(fd, text.data() + have, text.size() - have);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got < 0)
            return ReadFailure(path, errno);
        have += static_cast<size_t>(got);
        if (have > kMaxScriptBytes)
            return Fail("the device script " + Name(path) + " holds more than " + std::to_string(kMaxScriptBytes) +
                        " bytes (1 MiB), the most a script may hold");
        if (got == 0 || (sized && have < text.size()))
            break;
        if (have == text.size())
            text.resize(std::min(text.size() * 2, kMaxScriptBytes + 1));
    }
    text.resize(have);
    if (std::string_view(text).starts_with(kByteOrderMark))
        text.erase(0, kByteOrderMark.size());
    return text;
}

}  // namespace host

#include "host/script/script_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

// Closes the descriptor it opened; standard input is left as it was.
class ScriptDescriptor {
public:
    explicit ScriptDescriptor(const std::string& path)
        : fd_(path == "-" ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY)), owned_(path != "-")
    {
    }
    ~ScriptDescriptor()
    {
        if (owned_ && fd_ >= 0)
            close(fd_);
    }
    ScriptDescriptor(const ScriptDescriptor&) = delete;
    ScriptDescriptor& operator=(const ScriptDescriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
    bool owned_;
};

ScriptFileError Failure(const std::string& path, int error)
{
    const std::string name = path == "-" ? "from standard input" : path;
    return ScriptFileError{"cannot read the device script " + name + ": " + std::strerror(error)};
}

}  // namespace

std::variant<std::string, ScriptFileError> ReadScriptFile(const std::string& path)
{
    ScriptDescriptor file(path);
    if (file.Get() < 0)
        return Failure(path, errno);
    // A folder opens like a file; it is named for what it is.
    struct stat status {};
    if (fstat(file.Get(), &status) == 0 && S_ISDIR(status.st_mode))
        return Failure(path, EISDIR);

    std::string text;
    char chunk[65536];
    for (;;) {
        const ssize_t got = read(file.Get(), chunk, sizeof chunk);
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

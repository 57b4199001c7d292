#include "host/power/sysfs_attribute.h"

#include "host/device/file_descriptor.h"

#include <cerrno>
#include <charconv>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host::sysfs {

std::optional<std::string> ReadAttribute(const std::filesystem::path& file)
{
    // Non-blocking, so that opening a FIFO with no writer returns at once; the
    // type check below then turns it away.
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd)
        return std::nullopt;
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;

    // One byte more than allowed tells an over-long file from a full one.
    char buffer[kMaxAttributeBytes + 1];
    std::size_t length = 0;
    while (length < sizeof buffer) {
        const ssize_t got = ::read(fd.Get(), buffer + length, sizeof buffer - length);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        length += static_cast<std::size_t>(got);
    }
    if (length > kMaxAttributeBytes)
        return std::nullopt;

    std::string text(buffer, length);
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

std::optional<int64_t> ParseInteger(std::string_view text)
{
    // from_chars takes a leading '-' but not '+' or spaces: exactly the form
    // the kernel writes.
    int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, 10);
    if (text.empty() || error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

std::optional<int64_t> ReadInteger(const std::filesystem::path& file, int64_t minimum, int64_t maximum)
{
    const std::optional<std::string> text = ReadAttribute(file);
    if (!text)
        return std::nullopt;
    const std::optional<int64_t> value = ParseInteger(*text);
    if (!value || *value < minimum || *value > maximum)
        return std::nullopt;
    return value;
}

}  // namespace host::sysfs

// Private folders of this user: made safe once, then reached through the
// folder's descriptor only.
#include "host/instances/private_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

namespace host {

namespace {

std::string Describe(int error) { return std::strerror(error); }

// The account name of an /etc/passwd line ("name:password:uid:..."), if its
// uid is `id`.
std::optional<std::string_view> AccountNameIn(std::string_view line, std::string_view id)
{
    size_t nameEnd = line.find(':');
    size_t passwordEnd = nameEnd == std::string_view::npos ? nameEnd : line.find(':', nameEnd + 1);
    size_t uidEnd = passwordEnd == std::string_view::npos ? passwordEnd : line.find(':', passwordEnd + 1);
    if (uidEnd != std::string_view::npos && nameEnd > 0 && line.substr(passwordEnd + 1, uidEnd - passwordEnd - 1) == id)
        return line.substr(0, nameEnd);
    return std::nullopt;
}

// The name of the account with uid `id` in the passwd lines read from `fd`,
// looking at no more than a bounded number of lines.
std::optional<std::string> AccountName(int fd, std::string_view id)
{
    constexpr int kMaxLines = 100000;
    std::string pending;  // what has been read and not yet looked at
    bool ended = false;
    for (int lines = 0; lines < kMaxLines;) {
        const size_t lineEnd = pending.find('\n');
        if (lineEnd == std::string::npos && !ended) {
            char chunk[4096];
            const ssize_t got = read(fd, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                ended = true;
            else
                pending.append(chunk, static_cast<size_t>(got));
            continue;
        }
        // The last line counts even without its LF.
        if (lineEnd == std::string::npos && pending.empty())
            break;
        const size_t lineSize = lineEnd == std::string::npos ? pending.size() : lineEnd;
        lines++;
        if (auto name = AccountNameIn(std::string_view(pending).substr(0, lineSize), id))
            return std::string(*name);
        pending.erase(0, lineEnd == std::string::npos ? lineSize : lineSize + 1);
    }
    return std::nullopt;
}

bool OwnFolder(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == geteuid() &&
           access(path.c_str(), W_OK | X_OK) == 0;
}

// ~/.cache, made (mode 0700) if the home folder has none; only in a home
// folder and a cache folder that belong to this user.
std::optional<std::filesystem::path> OwnCacheFolder()
{
    const char* named = std::getenv("HOME");
    std::string home = named && named[0] == '/' ? named : "";
    if (home.empty() || !OwnFolder(home))
        return std::nullopt;
    std::string cache = home + (home.back() == '/' ? ".cache" : "/.cache");
    mkdir(cache.c_str(), 0700);
    if (!OwnFolder(cache))
        return std::nullopt;
    return cache;
}

std::string CheckFolder(const std::filesystem::path& folder, PrivateFolder& result)
{
    // A trailing slash would make the kernel follow a symbolic link.
    std::string path = folder.string();
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path.empty())
        return "no folder given";
    result.path = path;

    bool created = mkdir(path.c_str(), 0700) == 0;
    if (!created && errno != EEXIST)
        return "cannot create the folder: " + Describe(errno);
    struct stat named {};
    if (lstat(path.c_str(), &named) != 0)
        return "cannot look at the folder: " + Describe(errno);
    // Whatever it is, if another user made it, that is what matters: this
    // user cannot use it, and that user could be reading it.
    if (named.st_uid != geteuid())
        return std::string(S_ISDIR(named.st_mode)   ? ""
                           : S_ISLNK(named.st_mode) ? "is a symbolic link that "
                                                    : "is not a folder and ") +
               "belongs to " + UserName(named.st_uid) + ", not to this " + UserName(geteuid());
    if (S_ISLNK(named.st_mode))
        return "is a symbolic link, not a folder";
    if (!S_ISDIR(named.st_mode))
        return "is not a folder";

    result.descriptor = FileDescriptor(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!result.descriptor)
        return "cannot open the folder: " + Describe(errno);
    // What counts is the folder the descriptor holds, whatever the path is now.
    struct stat status {};
    if (fstat(result.descriptor.Get(), &status) != 0)
        return "cannot look at the folder: " + Describe(errno);
    if (status.st_uid != geteuid())
        return "belongs to " + UserName(status.st_uid) + ", not to this " + UserName(geteuid());
    // The umask may have taken bits from a folder just made.
    if (created && fchmod(result.descriptor.Get(), 0700) == 0)
        status.st_mode = (status.st_mode & ~mode_t{07777}) | 0700;
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
    if ((status.st_mode & 077) != 0)
        return std::string("is open to other users (mode ") + mode + "); it must be 0700";
    if ((status.st_mode & 0700) != 0700)
        return std::string("is not usable by its owner (mode ") + mode + "); it must be 0700";
    return {};
}

}  // namespace

// "user alice (uid 1001)", or just the uid for an account with no name.
// Read from /etc/passwd itself: the name service's look-up cannot be used
// in a statically linked program.
std::string UserName(uid_t uid)
{
    const std::string id = std::to_string(uid);
    std::optional<std::string> name;
    if (const int fd = open("/etc/passwd", O_RDONLY | O_CLOEXEC | O_NOCTTY); fd >= 0) {
        name = AccountName(fd, id);
        close(fd);
    }
    return name ? "user " + *name + " (uid " + id + ")" : "the user with uid " + id;
}

PrivateFolder OpenPrivateFolder(const std::filesystem::path& folder)
{
    PrivateFolder result;
    result.problem = CheckFolder(folder, result);
    if (!result.problem.empty())
        result.descriptor = FileDescriptor();
    return result;
}

std::filesystem::path DefaultPrivateFolder()
{
    // The runtime folder must be this user's alone (as the XDG rules demand);
    // one that is not is no place for the registry.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat status {};
    if (runtime && runtime[0] == '/' && stat(runtime, &status) == 0 && S_ISDIR(status.st_mode) &&
        status.st_uid == geteuid() && (status.st_mode & 077) == 0 && access(runtime, W_OK | X_OK) == 0)
        return std::filesystem::path(runtime) / "pellworth";
    // Without one, the user's own cache folder: no other user can make a
    // name there first, as anyone can in the shared temporary folder.
    if (std::optional<std::filesystem::path> cache = OwnCacheFolder())
        return *cache / "pellworth";
    // A relative TMPDIR would lead to a folder in whatever folder the start
    // was made in, where other starts would not look.
    std::error_code error;
    std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    if (error || !temp.is_absolute())
        temp = "/tmp";
    return temp / ("pellworth-" + std::to_string(geteuid()));
}

}  // namespace host

// Looking for another copy's window: one pass over the folder, which
// removes the files dead copies left on the way (nobody holds their flock,
// nobody has their socket bound).
#include "host/instances/instance_registry.h"

#include "host/instances/registry_files.h"
#include "host/text/case_fold.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace host {

using namespace registry;

template <typename Visit>
void InstanceRegistry::ForEachCandidate(Visit visit) const
{
    // A descriptor of its own, so the listing has its own read position.
    Fd listing(openat(directory_.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing)
        return;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(fdopendir(listing.Get()), closedir);
    if (!dir)
        return;
    listing.Release();
    // Dead copies' files are removed as they are met, so a crowded folder
    // costs one long look, and the next one is short again.
    while (const dirent* item = readdir(dir.get())) {
        std::optional<FileName> name = ParseFileName(item->d_name);
        if (name && name->token != token_ && visit(std::string(item->d_name), *name))
            return;
    }
}

// The file, if its copy still holds it. A file that nobody holds is a dead
// copy's leftover and goes; one that is not a plain private file of this
// user is left alone.
InstanceRegistry::Fd InstanceRegistry::HeldFile(const std::string& fileName) const
{
    Fd file(openat(directory_.Get(), fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file)
        return {};
    struct stat status {};
    if (fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != geteuid() ||
        (status.st_mode & 077) != 0)
        return {};
    if (flock(file.Get(), LOCK_EX | LOCK_NB) == 0) {
        struct stat named {};
        if (fstatat(directory_.Get(), fileName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(named, status))
            RemoveFile(fileName);
        return {};
    }
    if (errno != EWOULDBLOCK)
        return {};
    return file;
}

std::optional<RemoteWindow> InstanceRegistry::Find(std::u16string_view className, std::u16string_view title) const
{
    if (!problem_.empty() || className.size() > kMaxClassNameLength || title.size() > kMaxTitleLength)
        return std::nullopt;
    const pid_t self = getpid();
    std::optional<RemoteWindow> found;
    ForEachCandidate([&](const std::string& fileName, const FileName& name) {
        if (name.kind == FileKind::Channel) {
            RemoveIfUnreachable(fileName);
            return false;
        }
        // A claim only keeps copies from publishing the same names twice;
        // the entries say what is published. A dead copy's goes.
        if (name.kind == FileKind::Claim) {
            HeldFile(fileName);
            return false;
        }
        // Once the window is found the rest of the pass only clears away what
        // dead copies left, so that it is all gone after one look.
        Fd file = HeldFile(fileName);
        if (!file || found || name.kind != FileKind::Entry || name.pid == self)
            return false;
        std::optional<EntryRecord> record = ReadEntry(file.Get());
        if (!record || record->pid != name.pid || record->token != name.token)
            return false;
        if (EqualIgnoringCase(record->className, className) && EqualIgnoringCase(record->title, title))
            found = RemoteWindow{record->pid, record->handle, record->token};
        return false;
    });
    return found;
}

}  // namespace host

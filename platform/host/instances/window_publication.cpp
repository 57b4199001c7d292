// Publishing this copy's windows: an entry written under a pending name and
// flocked, linked onto its class and title's claim, then renamed into place;
// and withdrawn again, the claim handed to another window of the same names.
#include "host/instances/instance_registry.h"

#include "host/base/file_output.h"
#include "host/instances/registry_files.h"
#include "host/text/case_fold.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace host {

using namespace registry;

namespace {

// Tries at writing an entry: each can lose only to a copy that took the
// half-written file for a dead copy's leftover.
constexpr int kPublishAttempts = 4;

}  // namespace

InstanceRegistry::PublishOutcome InstanceRegistry::Publish(uint64_t handle, std::u16string_view className,
                                                          std::u16string_view title)
{
    PublishOutcome outcome;
    if (!InUse())
        return outcome;
    auto current = published_.find(handle);
    if (current != published_.end() && current->second.className == className && current->second.title == title) {
        outcome.result = PublishOutcome::Result::Published;
        return outcome;
    }
    // A window given new names lets go of its old ones first, claim and all.
    if (current != published_.end())
        Withdraw(handle);
    if (className.size() > kMaxClassNameLength || title.size() > kMaxTitleLength)
        return outcome;
    std::optional<PublishedEntry> entry = WriteEntry(handle, className, title, outcome);
    if (!entry)
        return outcome;
    published_.emplace(handle, std::move(*entry));
    outcome.result = PublishOutcome::Result::Published;
    return outcome;
}

std::optional<InstanceRegistry::PublishedEntry> InstanceRegistry::WriteEntry(uint64_t handle,
                                                                             std::u16string_view className,
                                                                             std::u16string_view title,
                                                                             PublishOutcome& outcome)
{
    std::string bytes = EncodeEntry(EntryRecord{owner_, token_, handle, std::u16string(className), std::u16string(title)});
    for (int attempt = 0; attempt < kPublishAttempts; ++attempt) {
        uint64_t serial = ++nextSerial_;
        std::string pending = Format(FileName{owner_, token_, serial, FileKind::Pending});
        std::string entryName = Format(FileName{owner_, token_, serial, FileKind::Entry});
        Fd file(openat(directory_.Get(), pending.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file) {
            if (errno == EEXIST)
                continue;
            outcome.error = errno;
            return std::nullopt;
        }
        // Another copy cleaning up may have taken this file, still unlocked,
        // for a dead copy's leftover; then it holds or removed it: try anew.
        if (flock(file.Get(), LOCK_EX | LOCK_NB) != 0) {
            RemoveFile(pending);
            continue;
        }
        if (fchmod(file.Get(), 0600) != 0 || !FileOutput(file.Get()).Write(bytes).Ok()) {
            outcome.error = errno;
            RemoveFile(pending);
            return std::nullopt;
        }
        std::string claimName;
        if (!Claim(pending, className, title, claimName, outcome)) {
            // The pending file was taken away, as above: try anew.
            if (outcome.result != PublishOutcome::Result::Taken && outcome.error == ENOENT) {
                outcome.error = 0;
                continue;
            }
            RemoveFile(pending);
            return std::nullopt;
        }
        if (renameat(directory_.Get(), pending.c_str(), directory_.Get(), entryName.c_str()) != 0) {
            const int error = errno;
            if (!claimName.empty())
                RemoveFile(claimName);
            if (error == ENOENT)
                continue;
            outcome.error = error;
            RemoveFile(pending);
            return std::nullopt;
        }
        return PublishedEntry{entryName, std::move(file), std::u16string(className), std::u16string(title), claimName};
    }
    return std::nullopt;
}

bool InstanceRegistry::Claim(const std::string& source, std::u16string_view className, std::u16string_view title,
                             std::string& claimName, PublishOutcome& outcome)
{
    const std::string name = Format(FileName{0, 0, IdentityHash(className, title), FileKind::Claim});
    for (int attempt = 0; attempt < kPublishAttempts; ++attempt) {
        if (linkat(directory_.Get(), source.c_str(), directory_.Get(), name.c_str(), 0) == 0) {
            claimName = name;
            return true;
        }
        if (errno != EEXIST) {
            outcome.error = errno;
            return false;
        }
        // A dead copy's claim is removed on the way, and the link tried again.
        Fd holder = HeldFile(name);
        if (!holder)
            continue;
        std::optional<EntryRecord> record = ReadEntry(holder.Get());
        if (!record)
            continue;
        // This copy's own: its first window of these names keeps the claim.
        if (record->token == token_) {
            claimName.clear();
            return true;
        }
        if (EqualIgnoringCase(record->className, className) && EqualIgnoringCase(record->title, title)) {
            outcome.result = PublishOutcome::Result::Taken;
            outcome.holder = RemoteWindow{record->pid, record->handle, record->token};
            return false;
        }
        // Other names under the same claim: the hash met a collision. The
        // window is published, only without a claim.
        claimName.clear();
        return true;
    }
    outcome.error = EEXIST;
    return false;
}

void InstanceRegistry::Withdraw(uint64_t handle)
{
    if (!InOwner())
        return;
    auto entry = published_.find(handle);
    if (entry == published_.end())
        return;
    const std::string claimName = entry->second.claimName;
    const std::u16string className = entry->second.className, title = entry->second.title;
    if (!claimName.empty())
        RemoveFile(claimName);
    RemoveFile(entry->second.fileName);
    published_.erase(entry);
    if (claimName.empty())
        return;
    // Another window of this copy with the same names takes the claim over.
    for (auto& [other, published] : published_) {
        if (!EqualIgnoringCase(published.className, className) || !EqualIgnoringCase(published.title, title))
            continue;
        PublishOutcome ignored;
        std::string taken;
        if (Claim(published.fileName, published.className, published.title, taken, ignored))
            published.claimName = taken;
        break;
    }
}

}  // namespace host

// The registry of running copies. Everything in the folder is reached
// through the folder's descriptor (the *at calls), so once the folder has
// been checked, no symbolic link or renamed path can lead elsewhere.
// Its files are named in registry_files.h; this file holds the registry's
// life (the folder, the copy's token, whose process it belongs to); the
// other parts are in window_publication.cpp, registry_search.cpp,
// request_channel.cpp and start_lock.cpp.
#include "host/instances/instance_registry.h"

#include "host/instances/private_folder.h"
#include "host/instances/registry_files.h"
#include "host/text/shown_text.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <random>
#include <utility>

namespace host {

namespace {

uint64_t NewToken()
{
    uint64_t token = 0;
    try {
        std::random_device device;
        token = (uint64_t{device()} << 32) ^ device();
    } catch (const std::exception&) {
        // No entropy source: the clock and the pid still tell copies apart,
        // and O_EXCL and bind refuse any name that is taken anyway.
        token = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                (static_cast<uint64_t>(getpid()) << 40);
    }
    return token == 0 ? 1 : token;
}

// Forks this process has made, counted in each child as it starts. A child
// must not act for its parent's registry; counting forks, rather than asking
// getpid each time, keeps that check off the kernel at every wait.
std::atomic<uint64_t> g_forks{0};

uint64_t ForksSoFar()
{
    static const bool counting =
        pthread_atfork(nullptr, nullptr, [] { g_forks.fetch_add(1, std::memory_order_relaxed); }) == 0;
    (void)counting;
    return g_forks.load(std::memory_order_relaxed);
}

}  // namespace

InstanceRegistry::InstanceRegistry(std::filesystem::path folder)
    : folder_(std::move(folder)), owner_(getpid()), forksAtStart_(ForksSoFar()), token_(NewToken())
{
    PrivateFolder checked = OpenPrivateFolder(folder_);
    folder_ = checked.path;
    problem_ = checked.problem;
    directory_ = std::move(checked.descriptor);
    if (problem_.empty())
        problem_ = OpenChannel();
    if (!problem_.empty()) {
        problem_ = "copies registry " + ShownText(folder_.native()) + ": " + problem_;
        channel_ = Fd();
        directory_ = Fd();
    }
}

InstanceRegistry::~InstanceRegistry()
{
    // A forked child closes its inherited descriptors but leaves the files:
    // they are its parent's, and the parent's locks outlive the child's close.
    if (!InOwner())
        return;
    for (const auto& [handle, entry] : published_) {
        if (!entry.claimName.empty())
            RemoveFile(entry.claimName);
        RemoveFile(entry.fileName);
    }
    if (!channelFileName_.empty())
        RemoveFile(channelFileName_);
}

std::filesystem::path InstanceRegistry::DefaultFolder() { return DefaultPrivateFolder(); }

bool InstanceRegistry::InOwner() const { return ForksSoFar() == forksAtStart_; }

Result<void> InstanceRegistry::Usable() const
{
    if (!problem_.empty())
        return Fail(problem_);
    if (!InOwner())
        return Fail("copies registry " + ShownText(folder_.native()) + ": belongs to process " + std::to_string(owner_));
    return {};
}

void InstanceRegistry::RemoveFile(const std::string& fileName) const
{
    if (directory_)
        unlinkat(directory_.Get(), fileName.c_str(), 0);
}

}  // namespace host

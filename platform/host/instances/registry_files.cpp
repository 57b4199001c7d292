// The registry of running copies. Everything in the folder is reached
// through the folder's descriptor (the *at calls), so once the folder has
// been checked, no symbolic link or renamed path can lead elsewhere.
//
// Files of the folder, all named by the registry from numbers only:
//   <pid>-<token>.sock           a copy's request channel (datagram socket)
//   <pid>-<token>-<serial>.win   one published window, flocked by its copy
//   <pid>-<token>-<serial>.new   an entry being written, flocked likewise
//   <hash>.claim                 a hard link to the entry of the first window
//                                of a class and title (hash: 16 hex digits
//                                of the folded names); linking fails while it
//                                exists, so one live copy at a time holds it
// An entry file holds, little-endian: the magic "PWCOPY1\n", pid (8 bytes),
// token (8), handle (8), class length and title length in UTF-16 units
// (4 each), then the class and the title in UTF-16. UTF-16 keeps any title,
// lone surrogates included, exactly as the window has it.
#include "host/instances/instance_registry.h"

#include "host/device/file_output.h"
#include "host/instances/lock_wait.h"
#include "host/instances/private_folder.h"
#include "host/text/case_fold.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <utility>

namespace host {

namespace {

constexpr std::string_view kEntryMagic = "PWCOPY1\n";
constexpr size_t kEntryHeaderSize = kEntryMagic.size() + 8 * 3 + 4 * 2;
constexpr size_t kMaxEntrySize =
    kEntryHeaderSize + 2 * (InstanceRegistry::kMaxClassNameLength + InstanceRegistry::kMaxTitleLength);

constexpr std::string_view kRequestMagic = "PWFRONT1";
constexpr size_t kRequestSize = kRequestMagic.size() + 8;

// A bound on one round of requests, so a flood of datagrams costs a known
// amount of work.
constexpr size_t kMaxRequestsTaken = 64;
// Tries at writing an entry: each can lose only to a copy that took the
// half-written file for a dead copy's leftover.
constexpr int kPublishAttempts = 4;

enum class FileKind { Channel, Entry, Pending, Claim };

struct FileName {
    pid_t pid = 0;
    uint64_t token = 0;
    uint64_t serial = 0;
    FileKind kind = FileKind::Entry;
};

std::string_view Extension(FileKind kind)
{
    switch (kind) {
    case FileKind::Channel:
        return ".sock";
    case FileKind::Entry:
        return ".win";
    case FileKind::Pending:
        return ".new";
    case FileKind::Claim:
        return ".claim";
    }
    return "";
}

std::string Format(const FileName& name)
{
    std::array<char, 64> text{};
    if (name.kind == FileKind::Claim) {
        int length = std::snprintf(text.data(), text.size(), "%016llx", static_cast<unsigned long long>(name.serial));
        return std::string(text.data(), static_cast<size_t>(std::max(length, 0))) + ".claim";
    }
    int length = name.kind == FileKind::Channel
                     ? std::snprintf(text.data(), text.size(), "%d-%016llx", static_cast<int>(name.pid),
                                     static_cast<unsigned long long>(name.token))
                     : std::snprintf(text.data(), text.size(), "%d-%016llx-%llu", static_cast<int>(name.pid),
                                     static_cast<unsigned long long>(name.token),
                                     static_cast<unsigned long long>(name.serial));
    std::string result(text.data(), static_cast<size_t>(std::max(length, 0)));
    result += Extension(name.kind);
    return result;
}

template <typename Number>
std::optional<Number> ParseNumber(std::string_view text, int base)
{
    Number value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Only names that this registry would have made; anything else in the folder
// is not ours to read or remove.
std::optional<FileName> ParseFileName(std::string_view text)
{
    if (text.size() > 64)
        return std::nullopt;
    FileName name;
    size_t dot = text.rfind('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    std::string_view extension = text.substr(dot);
    if (extension == Extension(FileKind::Channel))
        name.kind = FileKind::Channel;
    else if (extension == Extension(FileKind::Entry))
        name.kind = FileKind::Entry;
    else if (extension == Extension(FileKind::Pending))
        name.kind = FileKind::Pending;
    else if (extension == Extension(FileKind::Claim))
        name.kind = FileKind::Claim;
    else
        return std::nullopt;
    std::string_view body = text.substr(0, dot);
    // A claim is named by its class and title's hash alone.
    if (name.kind == FileKind::Claim) {
        std::optional<uint64_t> hash = body.size() == 16 ? ParseNumber<uint64_t>(body, 16) : std::nullopt;
        if (!hash)
            return std::nullopt;
        name.serial = *hash;
        if (Format(name) != text)
            return std::nullopt;
        return name;
    }

    size_t firstDash = body.find('-');
    if (firstDash == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = body.substr(firstDash + 1);
    std::string_view tokenText = rest;
    std::optional<uint64_t> serial = 0;
    if (name.kind != FileKind::Channel) {
        size_t secondDash = rest.find('-');
        if (secondDash == std::string_view::npos)
            return std::nullopt;
        tokenText = rest.substr(0, secondDash);
        serial = ParseNumber<uint64_t>(rest.substr(secondDash + 1), 10);
    }
    std::optional<int> pid = ParseNumber<int>(body.substr(0, firstDash), 10);
    std::optional<uint64_t> token = ParseNumber<uint64_t>(tokenText, 16);
    if (!pid || *pid <= 0 || !token || *token == 0 || !serial)
        return std::nullopt;
    name.pid = static_cast<pid_t>(*pid);
    name.token = *token;
    name.serial = *serial;
    // One spelling per name: no leading zeros, no upper-case hex.
    if (Format(name) != text)
        return std::nullopt;
    return name;
}

void AppendLittleEndian(std::string& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

uint64_t ReadLittleEndian(std::string_view bytes, size_t offset, int count)
{
    uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value |= uint64_t{static_cast<unsigned char>(bytes[offset + static_cast<size_t>(i)])} << (8 * i);
    return value;
}

struct EntryRecord {
    pid_t pid = 0;
    uint64_t token = 0;
    uint64_t handle = 0;
    std::u16string className;
    std::u16string title;
};

std::string EncodeEntry(const EntryRecord& record)
{
    std::string out(kEntryMagic);
    AppendLittleEndian(out, static_cast<uint64_t>(record.pid), 8);
    AppendLittleEndian(out, record.token, 8);
    AppendLittleEndian(out, record.handle, 8);
    AppendLittleEndian(out, record.className.size(), 4);
    AppendLittleEndian(out, record.title.size(), 4);
    for (char16_t unit : record.className)
        AppendLittleEndian(out, unit, 2);
    for (char16_t unit : record.title)
        AppendLittleEndian(out, unit, 2);
    return out;
}

std::u16string ReadUnits(std::string_view bytes, size_t offset, size_t count)
{
    std::u16string units(count, u'\0');
    for (size_t i = 0; i < count; ++i)
        units[i] = static_cast<char16_t>(ReadLittleEndian(bytes, offset + 2 * i, 2));
    return units;
}

std::optional<EntryRecord> DecodeEntry(std::string_view bytes)
{
    if (bytes.size() < kEntryHeaderSize || bytes.size() > kMaxEntrySize ||
        bytes.substr(0, kEntryMagic.size()) != kEntryMagic)
        return std::nullopt;
    size_t offset = kEntryMagic.size();
    uint64_t pid = ReadLittleEndian(bytes, offset, 8);
    uint64_t token = ReadLittleEndian(bytes, offset + 8, 8);
    uint64_t handle = ReadLittleEndian(bytes, offset + 16, 8);
    uint64_t classLength = ReadLittleEndian(bytes, offset + 24, 4);
    uint64_t titleLength = ReadLittleEndian(bytes, offset + 28, 4);
    if (pid == 0 || pid > 0x7FFFFFFF || classLength > InstanceRegistry::kMaxClassNameLength ||
        titleLength > InstanceRegistry::kMaxTitleLength ||
        bytes.size() != kEntryHeaderSize + 2 * (classLength + titleLength))
        return std::nullopt;
    EntryRecord record;
    record.pid = static_cast<pid_t>(pid);
    record.token = token;
    record.handle = handle;
    // Both lengths are bounded above, so they fit a 32-bit size_t.
    const auto classUnits = static_cast<size_t>(classLength);
    const auto titleUnits = static_cast<size_t>(titleLength);
    record.className = ReadUnits(bytes, kEntryHeaderSize, classUnits);
    record.title = ReadUnits(bytes, kEntryHeaderSize + 2 * classUnits, titleUnits);
    return record;
}

std::string EncodeRequest(uint64_t handle)
{
    std::string out(kRequestMagic);
    AppendLittleEndian(out, handle, 8);
    return out;
}

// FNV-1a over the class and title as they compare (folded), the class's
// length first so that no split of the same units gives the same hash.
uint64_t IdentityHash(std::u16string_view className, std::u16string_view title)
{
    uint64_t hash = 0xcbf29ce484222325ULL;
    auto add = [&hash](uint64_t unit) {
        for (int i = 0; i < 2; ++i) {
            hash ^= (unit >> (8 * i)) & 0xFF;
            hash *= 0x100000001b3ULL;
        }
    };
    add(className.size() & 0xFFFF);
    add(className.size() >> 16);
    for (char16_t unit : className)
        add(FoldCase(unit));
    for (char16_t unit : title)
        add(FoldCase(unit));
    return hash;
}

std::string Describe(int error) { return std::strerror(error); }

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

// At most limit + 1 bytes, so that an oversized file shows as oversized.
std::optional<std::string> ReadAtMost(int fd, size_t limit)
{
    std::string bytes(limit + 1, '\0');
    size_t filled = 0;
    while (filled < bytes.size()) {
        ssize_t got = read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        filled += static_cast<size_t>(got);
    }
    bytes.resize(filled);
    return bytes;
}

std::optional<sockaddr_un> SocketAddress(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return std::nullopt;
    std::memcpy(address.sun_path, path.data(), path.size());
    return address;
}

const sockaddr* AsSocketAddress(const sockaddr_un& address) { return reinterpret_cast<const sockaddr*>(&address); }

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

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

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
        problem_ = "copies registry " + folder_.string() + ": " + problem_;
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

std::string InstanceRegistry::OpenChannel()
{
    // Socket addresses hold only about a hundred bytes, and a path could be
    // swapped under us; the descriptor's entry in /proc is short and always
    // leads to the folder we checked. Without /proc, the folder's own path.
    struct stat folder {};
    struct stat viaProc {};
    std::string procPrefix = "/proc/self/fd/" + std::to_string(directory_.Get());
    if (fstat(directory_.Get(), &folder) == 0 && stat(procPrefix.c_str(), &viaProc) == 0 && SameFile(folder, viaProc))
        socketPrefix_ = procPrefix + "/";
    else
        socketPrefix_ = folder_.string() + "/";

    channelFileName_ = Format(FileName{owner_, token_, 0, FileKind::Channel});
    std::optional<sockaddr_un> address = SocketAddress(SocketPath(channelFileName_));
    if (!address) {
        channelFileName_.clear();
        return "the folder's path is too long for a socket address";
    }
    channel_ = Fd(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!channel_) {
        channelFileName_.clear();
        return "cannot make the request channel: " + Describe(errno);
    }
    if (bind(channel_.Get(), AsSocketAddress(*address), sizeof *address) != 0) {
        channelFileName_.clear();
        return "cannot bind the request channel: " + Describe(errno);
    }
    // The umask takes bits from the socket as the kernel makes it (0200
    // would leave it unwritable even by its owner): the copy's own mode, set
    // before it publishes anything, so no sender ever meets the other one.
    if (fchmodat(directory_.Get(), channelFileName_.c_str(), 0600, 0) != 0)
        return "cannot open the request channel to this user: " + Describe(errno);
    return {};
}

std::filesystem::path InstanceRegistry::DefaultFolder() { return DefaultPrivateFolder(); }

bool InstanceRegistry::InOwner() const { return ForksSoFar() == forksAtStart_; }

bool InstanceRegistry::Usable() const { return problem_.empty() && InOwner(); }

std::string InstanceRegistry::Problem() const
{
    if (!problem_.empty())
        return problem_;
    if (!InOwner())
        return "copies registry " + folder_.string() + ": belongs to process " + std::to_string(owner_);
    return {};
}

InstanceRegistry::PublishOutcome InstanceRegistry::Publish(uint64_t handle, std::u16string_view className,
                                                          std::u16string_view title)
{
    PublishOutcome outcome;
    if (!Usable())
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
        if (fchmod(file.Get(), 0600) != 0 || !FileOutput(file.Get()).Write(bytes)) {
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
        std::optional<std::string> bytes = ReadAtMost(holder.Get(), kMaxEntrySize);
        std::optional<EntryRecord> record = bytes ? DecodeEntry(*bytes) : std::nullopt;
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

void InstanceRegistry::RemoveFile(const std::string& fileName) const
{
    if (directory_)
        unlinkat(directory_.Get(), fileName.c_str(), 0);
}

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

bool InstanceRegistry::HoldStartLock(std::chrono::milliseconds limit)
{
    if (!Usable())
        return false;
    if (startLockHeld_)
        return true;
    // A start holds the lock for a few milliseconds; a copy stopped in
    // mid-start would hold it for ever, hence the limit.
    if (!LockExclusiveWithin(directory_.Get(), limit))
        return false;
    startLockHeld_ = true;
    return true;
}

void InstanceRegistry::ReleaseStartLock()
{
    if (!startLockHeld_)
        return;
    startLockHeld_ = false;
    if (Usable())
        flock(directory_.Get(), LOCK_UN);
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

std::string InstanceRegistry::SocketPath(std::string_view fileName) const
{
    return socketPrefix_ + std::string(fileName);
}

void InstanceRegistry::RemoveIfUnreachable(const std::string& channelFileName) const
{
    struct stat status {};
    if (fstatat(directory_.Get(), channelFileName.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISSOCK(status.st_mode) || status.st_uid != geteuid())
        return;
    std::optional<sockaddr_un> address = SocketAddress(SocketPath(channelFileName));
    Fd probe(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!address || !probe)
        return;
    // Nobody has the socket bound any more: its copy is gone.
    if (connect(probe.Get(), AsSocketAddress(*address), sizeof *address) != 0 && errno == ECONNREFUSED)
        RemoveFile(channelFileName);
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
        std::optional<std::string> bytes = ReadAtMost(file.Get(), kMaxEntrySize);
        std::optional<EntryRecord> record = bytes ? DecodeEntry(*bytes) : std::nullopt;
        if (!record || record->pid != name.pid || record->token != name.token)
            return false;
        if (EqualIgnoringCase(record->className, className) && EqualIgnoringCase(record->title, title))
            found = RemoteWindow{record->pid, record->handle, record->token};
        return false;
    });
    return found;
}

InstanceRegistry::HandOver InstanceRegistry::RequestActivation(const RemoteWindow& window,
                                                               std::chrono::milliseconds patience) const
{
    HandOver outcome;
    if (!problem_.empty() || window.pid <= 0 || window.copyToken == 0)
        return outcome;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    std::string channelFileName = Format(FileName{window.pid, window.copyToken, 0, FileKind::Channel});
    struct stat status {};
    if (fstatat(directory_.Get(), channelFileName.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISSOCK(status.st_mode) || status.st_uid != geteuid())
        return outcome;
    std::optional<sockaddr_un> address = SocketAddress(SocketPath(channelFileName));
    Fd sender(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    int replyEnds[2];
    if (!address || !sender || pipe2(replyEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        outcome.result = HandOver::Result::NoAnswer;
        outcome.error = errno;
        return outcome;
    }
    Fd reply(replyEnds[0]);
    Fd replyToSend(replyEnds[1]);

    // A stopped copy's queue (ten datagrams by default) fills: wait for room
    // within the patience, rather than lose the request or wait for ever.
    const auto millis = std::max<long long>(1, patience.count());
    const timeval sendLimit{static_cast<time_t>(millis / 1000), static_cast<suseconds_t>((millis % 1000) * 1000)};
    setsockopt(sender.Get(), SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
    std::string request = EncodeRequest(window.handle);
    iovec bytes{request.data(), request.size()};
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int))> control{};
    msghdr message{};
    message.msg_name = const_cast<sockaddr_un*>(&*address);
    message.msg_namelen = sizeof *address;
    message.msg_iov = &bytes;
    message.msg_iovlen = 1;
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    cmsghdr* passed = CMSG_FIRSTHDR(&message);
    passed->cmsg_level = SOL_SOCKET;
    passed->cmsg_type = SCM_RIGHTS;
    passed->cmsg_len = CMSG_LEN(sizeof(int));
    const int sentFd = replyToSend.Get();
    std::memcpy(CMSG_DATA(passed), &sentFd, sizeof sentFd);
    ssize_t sent;
    do
        sent = sendmsg(sender.Get(), &message, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    if (sent != static_cast<ssize_t>(request.size())) {
        // Nobody has the socket bound any more: the copy is gone.
        const bool gone = sent < 0 && (errno == ECONNREFUSED || errno == ENOENT);
        outcome.result = gone ? HandOver::Result::Gone : HandOver::Result::NoAnswer;
        outcome.error = sent < 0 && (errno != EAGAIN && errno != EWOULDBLOCK) ? errno : 0;
        return outcome;
    }
    // Only the copy holds the pipe's writing end now: should it end before it
    // answers, the kernel closes that end, queued request and all.
    replyToSend = Fd();
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd answer{reply.Get(), POLLIN, 0};
        const int ready = poll(&answer, 1, static_cast<int>(std::max<long long>(0, left.count())));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            outcome.result = HandOver::Result::NoAnswer;
            return outcome;
        }
        char word = 0;
        const ssize_t got = read(reply.Get(), &word, 1);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        outcome.result = got == 1 && word == 'Y' ? HandOver::Result::Answered : HandOver::Result::Gone;
        return outcome;
    }
}

void InstanceRegistry::ActivationRequest::Answer(bool broughtForward)
{
    if (!reply_)
        return;
    const char word = broughtForward ? 'Y' : 'N';
    // A fresh pipe has room for a byte; a sender that gave up has closed its end.
    while (write(reply_.Get(), &word, 1) < 0 && errno == EINTR) {
    }
    reply_ = FileDescriptor();
}

int InstanceRegistry::RequestFd() const { return Usable() ? channel_.Get() : -1; }

std::vector<InstanceRegistry::ActivationRequest> InstanceRegistry::TakeActivationRequests()
{
    std::vector<ActivationRequest> requests;
    if (!Usable())
        return requests;
    for (size_t taken = 0; taken < kMaxRequestsTaken; ++taken) {
        // One byte more than a request, so that a longer datagram shows.
        std::array<char, kRequestSize + 1> buffer{};
        iovec bytes{buffer.data(), buffer.size()};
        // Room for a few descriptors: any beyond the one a request carries
        // are closed here, and any beyond this room by the kernel.
        alignas(cmsghdr) std::array<char, CMSG_SPACE(4 * sizeof(int))> control{};
        msghdr message{};
        message.msg_iov = &bytes;
        message.msg_iovlen = 1;
        message.msg_control = control.data();
        message.msg_controllen = control.size();
        ssize_t got = recvmsg(channel_.Get(), &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        Fd reply;
        for (cmsghdr* part = CMSG_FIRSTHDR(&message); part; part = CMSG_NXTHDR(&message, part)) {
            if (part->cmsg_level != SOL_SOCKET || part->cmsg_type != SCM_RIGHTS)
                continue;
            const size_t count = (part->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < count; ++i) {
                int fd = -1;
                std::memcpy(&fd, CMSG_DATA(part) + i * sizeof(int), sizeof fd);
                Fd received(fd);
                if (!reply)
                    reply = std::move(received);
            }
        }
        std::string_view bytesTaken(buffer.data(), static_cast<size_t>(got));
        if (bytesTaken.size() != kRequestSize || bytesTaken.substr(0, kRequestMagic.size()) != kRequestMagic)
            continue;
        uint64_t handle = ReadLittleEndian(bytesTaken, kRequestMagic.size(), 8);
        ActivationRequest request(handle, std::move(reply));
        if (published_.contains(handle))
            requests.push_back(std::move(request));
    }
    return requests;
}

}  // namespace host

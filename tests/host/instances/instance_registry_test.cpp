// The registry of running copies, with real processes: other copies are
// forked children that talk to the test through pipes. Every test works in a
// fresh temporary folder, never in the user's runtime folder.
#include "host/instances/instance_registry.h"
#include "host/instances/status_runs.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using host::InstanceRegistry;
using host::RemoteWindow;

namespace {

// Checks a registry that running copies share through a folder: a copy publishes its windows by
// class and title, and others find them and ask for them to come forward. The other copy is mostly
// a forked child, driven line by line over pipes; the test waits for its "ready" before looking
// and for its reply after each command. The test's own process holds the finders, and it also
// reads, plants and locks files in the folder directly to check what is left behind and what is
// turned down. The last test instead times a refresh of status records that root makes over
// another user's folder.
constexpr uint64_t kMainWindow = 0x10010;
constexpr std::u16string_view kClass = u"pellworth";
constexpr std::u16string_view kTitle = u"Pellworth 0.7";
// Bounds the waits on both sides of the pipes: the test's wait for a line and a child's wait for
// an activation request.
constexpr int kReplyTimeoutMs = 10000;

std::string Hex(uint64_t value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    return text;
}

// Gives text such as "pid 70 handle 10010", so a failed comparison shows both windows. The copy
// token is left out, so comparing these strings does not check it.
std::string Describe(const std::optional<RemoteWindow>& window)
{
    if (!window)
        return "nothing";
    return "pid " + std::to_string(window->pid) + " handle " + Hex(window->handle);
}

// Lines between the test and a child; a reply that does not come within the
// timeout reads as nothing, so a stuck child fails the test instead of
// hanging it.
class Link {
public:
    // Takes ownership of both descriptors and closes them when it goes, which is why it cannot be
    // copied.
    Link(int in, int out) : in_(in), out_(out) {}
    ~Link()
    {
        close(in_);
        CloseSending();
    }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    void Send(const std::string& line)
    {
        std::string text = line + "\n";
        // A short or failed write is only printed here; the test then fails on the reply that does
        // not come.
        if (write(out_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            std::perror("writing to the other process");
    }

    // Reads until a newline has arrived and keeps what follows it for the next call: "done\nrea"
    // returns "done" and leaves "rea" in pending_. The timeout applies to each wait for bytes, not
    // to the whole line, and -1 waits without limit. The end of the pipe gives nothing, even when
    // part of a line had come.
    std::optional<std::string> Receive(int timeoutMs = kReplyTimeoutMs)
    {
        while (pending_.find('\n') == std::string::npos) {
            pollfd ready{in_, POLLIN, 0};
            if (poll(&ready, 1, timeoutMs) != 1)
                return std::nullopt;
            char buffer[256];
            ssize_t got = read(in_, buffer, sizeof buffer);
            if (got <= 0)
                return std::nullopt;
            pending_.append(buffer, static_cast<size_t>(got));
        }
        size_t end = pending_.find('\n');
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        return line;
    }

    void CloseSending()
    {
        if (out_ >= 0)
            close(out_);
        // Marks the end as closed, so the destructor, which calls this again, does not close a
        // descriptor number that may have been reused.
        out_ = -1;
    }

private:
    int in_;
    int out_;
    std::string pending_;
};

// A forked process running `body`, whose result is its exit status. Killed
// and reaped at the latest when the object goes.
class ChildProcess {
public:
    // Runs the body inside the constructor, in the child only, so the body may capture the
    // caller's locals by reference: the child has its own copy of them. `down` carries lines to
    // the child and `up` carries them back.
    explicit ChildProcess(const std::function<int(Link&)>& body)
    {
        int down[2];
        int up[2];
        if (pipe2(down, O_CLOEXEC) != 0 || pipe2(up, O_CLOEXEC) != 0)
            std::abort();
        pid_ = fork();
        if (pid_ < 0)
            std::abort();
        if (pid_ == 0) {
            // Each side closes the ends it does not use. If the child kept the write end of
            // `down`, its own read would never see the pipe close, and Finish would wait for ever.
            close(down[1]);
            close(up[0]);
            // Stays 99 when the body throws, so an exception in the child shows as an exit status
            // and does not unwind into the child's copy of the test runner.
            int status = 99;
            try {
                Link link(down[0], up[1]);
                status = body(link);
            } catch (...) {
            }
            // Leaves without running exit handlers or destroying the objects inherited from the
            // test. A registry the test had open before the fork is therefore not taken down by
            // the child; what the body itself created is already destroyed.
            _exit(status);
        }
        close(down[0]);
        close(up[1]);
        link_.emplace(up[0], down[1]);
    }
    ~ChildProcess()
    {
        // A child already waited for is left alone, as its pid may belong to another process by
        // now.
        if (!reaped_)
            Kill();
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid_; }
    Link& Talk() { return *link_; }

    void Kill()
    {
        // SIGKILL gives the child no chance to run destructors, so its registry cannot remove its
        // files. The tests of dead copies depend on that, and on the process being reaped before
        // this returns.
        kill(pid_, SIGKILL);
        Reap();
    }
    // Closes the pipe to the child (its cue to finish) and waits for it.
    int Finish()
    {
        link_->CloseSending();
        return Reap();
    }

private:
    int Reap()
    {
        int status = 0;
        // A signal can interrupt the wait, which is then simply repeated.
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
        // A death by signal is told apart from an exit as shells do it: SIGKILL, signal 9, gives
        // 137.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    pid_t pid_ = -1;
    bool reaped_ = false;
    std::optional<Link> link_;
};

struct PublishedWindow {
    uint64_t handle;
    std::u16string className;
    std::u16string title;
};

// A copy of the program in a child: publishes the windows, says "ready",
// then obeys "withdraw <hex>" and "retitle <hex> <ascii title>" (answering
// "done") until the pipe closes; its registry goes as the copy ends.
// Why the registry cannot be used; empty when it can.
std::string ProblemOf(const InstanceRegistry& registry)
{
    const host::Result<void> usable = registry.Usable();
    return usable ? std::string() : usable.Error().message;
}

int RunCopy(const fs::path& folder, Link& link, const std::vector<PublishedWindow>& windows)
{
    InstanceRegistry registry(folder);
    for (const PublishedWindow& window : windows) {
        if (!registry.Publish(window.handle, window.className, window.title)) {
            link.Send("failed: " + ProblemOf(registry));
            return 1;
        }
    }
    link.Send("ready");
    // No time limit here, since the test decides how long the copy lives. When the pipe closes,
    // Receive gives nothing, the loop ends and the registry is destroyed on return.
    while (std::optional<std::string> command = link.Receive(-1)) {
        std::istringstream words(*command);
        std::string verb;
        std::string handle;
        words >> verb >> handle;
        // A command without a hexadecimal handle makes this throw, and the child ends with status
        // 99.
        uint64_t value = std::stoull(handle, nullptr, 16);
        if (verb == "withdraw") {
            registry.Withdraw(value);
        } else if (verb == "retitle") {
            std::string title;
            // Skips the space after the handle and takes the rest of the line, so a title may
            // contain spaces. It is widened byte by byte below, which is right for ASCII only.
            std::getline(words >> std::ws, title);
            if (!registry.Publish(value, kClass, std::u16string(title.begin(), title.end())))
                return 1;
        }
        // Sent after the registry call has returned, so a test that has read "done" can look at
        // the folder at once.
        link.Send("done");
    }
    return 0;
}

std::vector<std::string> FilesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string Join(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : " ") + name;
    return text.empty() ? "(none)" : text;
}

std::vector<std::string> EntriesIn(const fs::path& folder)
{
    std::vector<std::string> names = FilesIn(folder);
    // Keeps the published windows' files only; a registry's channel, a ".sock" file, lies in the
    // same folder.
    std::erase_if(names, [](const std::string& name) { return !name.ends_with(".win"); });
    return names;
}

std::string ReadBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A file written by the test and locked as a live copy holds its entry.
class HeldFile {
public:
    // O_EXCL makes a name already in use a failure. The mode is set again through the descriptor
    // because the umask may have taken bits from it, and a case such as 0640 needs them. The flock
    // belongs to this open of the file, so it conflicts with another open even in the same
    // process, and it lasts until the destructor closes the descriptor.
    HeldFile(const fs::path& path, const std::string& bytes, mode_t mode = 0600)
        : fd_(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600))
    {
        if (fd_ < 0 || write(fd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
            fchmod(fd_, mode) != 0 || flock(fd_, LOCK_EX) != 0)
            ADD_FAILURE() << "cannot make " << path;
    }
    ~HeldFile()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    int Fd() const { return fd_; }

private:
    int fd_;
};

class InstanceRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "pellworth-registry-test-XXXXXX").string();
        // mkdtemp writes the name it chose over the X's, so `pattern` holds the real path
        // afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        base_ = pattern;
        // Only named here, not created: making the folder is the registry's task and part of what
        // is tested.
        folder_ = base_ / "copies";
    }
    void TearDown() override
    {
        std::error_code error;
        // Gives the owner full access again first, as a folder closed to its owner could not be
        // emptied. Errors are ignored, since some tests never make this folder.
        fs::permissions(folder_, fs::perms::owner_all, error);
        fs::remove_all(base_, error);
    }

    // A child copy publishing the windows; fails the test unless it is ready.
    std::unique_ptr<ChildProcess> StartCopy(std::vector<PublishedWindow> windows)
    {
        fs::path folder = folder_;
        auto child = std::make_unique<ChildProcess>(
            [folder, windows](Link& link) { return RunCopy(folder, link, windows); });
        // The child says "ready" only after every window is published, so the caller can search as
        // soon as this returns. A failure is recorded, but the child is still handed back.
        std::optional<std::string> reply = child->Talk().Receive();
        EXPECT_EQ(reply.value_or("(no reply)"), "ready");
        return child;
    }

    fs::path base_;
    fs::path folder_;
};

TEST_F(InstanceRegistryTest, FindsAnotherCopysWindowOnlyWhenClassAndTitleBothMatch)
{
    // The second window has accented letters in both names, so matching without regard to case is
    // tried beyond ASCII.
    auto copy = StartCopy({{kMainWindow, std::u16string(kClass), std::u16string(kTitle)},
                           {0x10020, u"\u00C9t\u00E9", u"\u00C7a va"}});
    InstanceRegistry finder(folder_);
    ASSERT_TRUE(finder.Usable()) << ProblemOf(finder);

    struct Query {
        const char* label;
        std::u16string_view className;
        std::u16string_view title;
        std::optional<uint64_t> handle;
    };
    // The query with one window's class and the other's title would succeed if the two names were
    // looked up separately; they must belong to the same window.
    const Query queries[] = {
        {"both exact", kClass, kTitle, kMainWindow},
        {"both in other case", u"PELLWORTH", u"pELLWORTH 0.7", kMainWindow},
        {"non-ASCII in other case", u"\u00C9T\u00C9", u"\u00E7A VA", 0x10020},
        {"class only", kClass, u"Other", std::nullopt},
        {"title only", u"other", kTitle, std::nullopt},
        {"class of one, title of the other", kClass, u"\u00C7a va", std::nullopt},
        {"title prefix", kClass, u"Pellworth", std::nullopt},
        {"title with trailing space", kClass, u"Pellworth 0.7 ", std::nullopt},
        {"empty title", kClass, u"", std::nullopt},
    };
    for (const Query& query : queries) {
        std::optional<RemoteWindow> found = finder.Find(query.className, query.title);
        if (query.handle) {
            // The token must not be zero, besides the pid and handle being right; activation
            // requests carry it along with the pid.
            EXPECT_TRUE(found && found->pid == copy->Pid() && found->handle == *query.handle && found->copyToken != 0)
                << query.label << ": found " << Describe(found) << ", expected pid " << copy->Pid() << " handle "
                << Hex(*query.handle);
        } else {
            EXPECT_FALSE(found) << query.label << ": found " << Describe(found);
        }
    }
}

TEST_F(InstanceRegistryTest, DoesNotFindThisProcesssOwnWindows)
{
    InstanceRegistry registry(folder_);
    ASSERT_TRUE(registry.Usable()) << ProblemOf(registry);
    ASSERT_TRUE(registry.Publish(kMainWindow, kClass, kTitle));
    // Shares nothing with the first object but the process, so finding nothing here shows that a
    // search leaves out windows by process and not by registry object.
    InstanceRegistry second(folder_);
    EXPECT_EQ(Describe(registry.Find(kClass, kTitle)), "nothing");
    EXPECT_EQ(Describe(second.Find(kClass, kTitle)), "nothing") << "another registry of the same process";

    // It is published all the same: another process finds it.
    fs::path folder = folder_;
    ChildProcess finder([folder](Link& link) {
        InstanceRegistry other(folder);
        link.Send(Describe(other.Find(kClass, kTitle)));
        return 0;
    });
    EXPECT_EQ(finder.Talk().Receive().value_or("(no reply)"),
              "pid " + std::to_string(getpid()) + " handle " + Hex(kMainWindow));
}

TEST_F(InstanceRegistryTest, OtherCopiesSeeUpdatesWithdrawalsAndTheEnd)
{
    auto copy = StartCopy({{kMainWindow, std::u16string(kClass), u"First"}, {0x10030, std::u16string(kClass), u"Other"}});
    InstanceRegistry finder(folder_);
    ASSERT_TRUE(finder.Find(kClass, u"First"));

    // The same handle is published again under a new title. The count of two entries below shows
    // that the old entry was replaced and not joined by a third.
    copy->Talk().Send("retitle " + Hex(kMainWindow) + " Second");
    ASSERT_EQ(copy->Talk().Receive().value_or("(no reply)"), "done");
    EXPECT_EQ(Describe(finder.Find(kClass, u"First")), "nothing") << "the old title";
    EXPECT_EQ(Describe(finder.Find(kClass, u"Second")),
              "pid " + std::to_string(copy->Pid()) + " handle " + Hex(kMainWindow));
    EXPECT_EQ(EntriesIn(folder_).size(), 2u) << Join(FilesIn(folder_));

    copy->Talk().Send("withdraw " + Hex(kMainWindow));
    ASSERT_EQ(copy->Talk().Receive().value_or("(no reply)"), "done");
    EXPECT_EQ(Describe(finder.Find(kClass, u"Second")), "nothing") << "after withdrawing";
    EXPECT_TRUE(finder.Find(kClass, u"Other")) << "the copy's other window stays";

    EXPECT_EQ(copy->Finish(), 0);
    // Only the finder's own channel is left: the copy removed all of its
    // files itself (looked at before any Find could clean up after it).
    std::vector<std::string> left = FilesIn(folder_);
    EXPECT_EQ(left.size(), 1u) << Join(left);
    EXPECT_TRUE(left.size() == 1 && left[0].starts_with(std::to_string(getpid()) + "-")) << Join(left);
    EXPECT_EQ(Describe(finder.Find(kClass, u"Other")), "nothing") << "after the copy ended";
}

TEST_F(InstanceRegistryTest, NamesOverTheLimitsAreNeverPublished)
{
    InstanceRegistry registry(folder_);
    // Names of exactly the greatest length must be accepted; the same names one character longer
    // are refused below.
    const std::u16string longestClass(InstanceRegistry::kMaxClassNameLength, u'c');
    const std::u16string longestTitle(InstanceRegistry::kMaxTitleLength, u't');
    ASSERT_TRUE(registry.Publish(1, longestClass, longestTitle));
    ASSERT_TRUE(registry.Publish(2, kClass, kTitle));
    EXPECT_EQ(EntriesIn(folder_).size(), 2u) << Join(FilesIn(folder_));

    // Republishing a handle with a name too long drops its earlier entry.
    EXPECT_FALSE(registry.Publish(1, longestClass + u"c", kTitle));
    EXPECT_FALSE(registry.Publish(2, kClass, longestTitle + u"t"));
    EXPECT_EQ(EntriesIn(folder_).size(), 0u) << Join(FilesIn(folder_));

    fs::path folder = folder_;
    // Searching needs another process, since this one's own windows are never found from within
    // it.
    ChildProcess finder([&](Link& link) {
        InstanceRegistry other(folder);
        link.Send(Describe(other.Find(longestClass, longestTitle)) + ", " +
                  Describe(other.Find(longestClass + u"c", kTitle)));
        return 0;
    });
    EXPECT_EQ(finder.Talk().Receive().value_or("(no reply)"), "nothing, nothing");
    // Only the limits-sized window is findable; publish it again to show it.
    ASSERT_TRUE(registry.Publish(1, longestClass, longestTitle));
    ChildProcess secondFinder([&](Link& link) {
        InstanceRegistry other(folder);
        link.Send(Describe(other.Find(longestClass, longestTitle)));
        return 0;
    });
    EXPECT_EQ(secondFinder.Talk().Receive().value_or("(no reply)"), "pid " + std::to_string(getpid()) + " handle 1");
}

TEST_F(InstanceRegistryTest, KilledCopyIsNotFoundAndItsFilesAreRemoved)
{
    auto copy = StartCopy({{kMainWindow, std::u16string(kClass), std::u16string(kTitle)}});
    InstanceRegistry finder(folder_);
    // Kept from before the kill, so that the request below is made with details that were right
    // when the copy lived.
    std::optional<RemoteWindow> window = finder.Find(kClass, kTitle);
    ASSERT_TRUE(window);
    const std::string prefix = std::to_string(copy->Pid()) + "-";
    copy->Kill();

    // This search comes before the listing on purpose: it is what must clear away the files that
    // the killed copy could not remove.
    EXPECT_EQ(Describe(finder.Find(kClass, kTitle)), "nothing") << "after SIGKILL";
    EXPECT_FALSE(finder.RequestActivation(*window));
    std::vector<std::string> left = FilesIn(folder_);
    EXPECT_TRUE(std::none_of(left.begin(), left.end(), [&](const std::string& name) { return name.starts_with(prefix); }))
        << "left behind: " << Join(left);

    // A new copy starts and is found as if nothing had happened.
    auto next = StartCopy({{kMainWindow, std::u16string(kClass), std::u16string(kTitle)}});
    EXPECT_EQ(Describe(finder.Find(kClass, kTitle)), "pid " + std::to_string(next->Pid()) + " handle " + Hex(kMainWindow));
}

// A class and title are published by one live copy at a time: another
// copy's window of the same names (in any case) is refused, naming the
// holder, until the holder ends, however it ends.
TEST_F(InstanceRegistryTest, TwoCopiesNeverBothPublishOneClassAndTitle)
{
    auto holder = StartCopy({{kMainWindow, std::u16string(kClass), std::u16string(kTitle)}});
    InstanceRegistry second(folder_);
    // Differs from the holder's title only in case, which must still count as the same name.
    const auto taken = second.Publish(0x20010, kClass, u"PELLWORTH 0.7");
    EXPECT_EQ(taken.result, InstanceRegistry::PublishOutcome::Result::Taken);
    EXPECT_EQ(taken.holder.pid, holder->Pid());
    EXPECT_EQ(taken.holder.handle, kMainWindow);
    EXPECT_TRUE(second.Publish(0x20020, kClass, u"Another title")) << "other names are free";
    EXPECT_TRUE(second.Publish(0x20030, kClass, u"Another title")) << "this copy's second window of its names";

    // Returns only once the process is reaped, so its locks are released before the name is
    // claimed again.
    holder->Kill();
    EXPECT_TRUE(second.Publish(0x20010, kClass, kTitle)) << "a dead copy's claim is taken over";
    InstanceRegistry third(folder_);
    // `third` is in the same process as `second` and is refused all the same: a claim belongs to
    // one registry object, while a search leaves out windows of the whole process.
    EXPECT_EQ(third.Publish(0x30010, kClass, kTitle).result, InstanceRegistry::PublishOutcome::Result::Taken);
}

// Whether an entry is alive depends on its lock, not on whether some process
// has its pid: here the pid is alive but nobody holds the entry.
TEST_F(InstanceRegistryTest, EntryNobodyHoldsIsStaleEvenIfItsPidLives)
{
    auto copy = StartCopy({{kMainWindow, std::u16string(kClass), std::u16string(kTitle)}});
    std::vector<std::string> entries = EntriesIn(folder_);
    ASSERT_EQ(entries.size(), 1u) << Join(FilesIn(folder_));
    // The same file under the next name the copy would use, but unlocked.
    std::string orphan = entries[0].substr(0, entries[0].rfind('-')) + "-999.win";
    {
        std::ofstream out(folder_ / orphan, std::ios::binary);
        out << ReadBytes(folder_ / entries[0]);
    }
    // The stream made the file with whatever the umask allowed. With mode 0600, as a copy's own
    // entries have, the missing lock is the only thing wrong with it.
    fs::permissions(folder_ / orphan, fs::perms::owner_read | fs::perms::owner_write);
    // Takes the genuine entry away while the copy runs on, so that only the orphan could still
    // match.
    copy->Talk().Send("withdraw " + Hex(kMainWindow));
    ASSERT_EQ(copy->Talk().Receive().value_or("(no reply)"), "done");

    InstanceRegistry finder(folder_);
    EXPECT_EQ(Describe(finder.Find(kClass, kTitle)), "nothing") << "copy " << copy->Pid() << " is still running";
    EXPECT_FALSE(fs::exists(folder_ / orphan)) << "the orphaned entry stayed";
}

// A copy in a child publishes a window and reports what it is asked for.
void ExpectActivationReachesTheCopy(const fs::path& folder)
{
    ChildProcess copy([folder](Link& link) {
        InstanceRegistry registry(folder);
        if (!registry.Publish(kMainWindow, kClass, kTitle)) {
            link.Send("failed: " + ProblemOf(registry));
            return 1;
        }
        pollfd request{registry.RequestFd(), POLLIN, 0};
        // Before any request, neither the descriptor nor the list may show one. A zero timeout
        // makes this a look and not a wait.
        bool quiet = poll(&request, 1, 0) == 0 && registry.TakeActivationRequests().empty();
        link.Send(quiet ? "ready" : "requests before any was sent");
        // One round for each kind of request the finder sends.
        for (int round = 0; round < 2; ++round) {
            std::vector<InstanceRegistry::ActivationRequest> asked;
            // A wake-up need not bring a request to handle: the one for the unpublished handle
            // 0xBAD0 must not show up in the replies, so the loop waits on until the list has
            // something.
            while (asked.empty()) {
                if (poll(&request, 1, kReplyTimeoutMs) != 1) {
                    link.Send("no request came");
                    return 1;
                }
                asked = registry.TakeActivationRequests();
            }
            std::string reply = "asked for";
            for (InstanceRegistry::ActivationRequest& asking : asked) {
                const uint64_t handle = asking.Handle();
                const bool popup = asking.What() == InstanceRegistry::ComesForward::LastActivePopup;
                // The finder waits inside RequestActivation for this answer. It is given before
                // the line is sent, so the test is free to read the line afterwards.
                asking.Answer(true);
                // Appended in turn: GCC 12 at -O3 warns (-Wrestrict) on " " + text.
                reply.append(" ").append(Hex(handle)).append(popup ? " with its last active pop-up" : " alone");
            }
            link.Send(reply);
        }
        // Keeps the registry alive until the test kills the copy; returning would withdraw the
        // window before the later requests are made.
        link.Receive(-1);
        return 0;
    });
    ASSERT_EQ(copy.Talk().Receive().value_or("(no reply)"), "ready");

    InstanceRegistry finder(folder);
    ASSERT_TRUE(finder.Usable()) << ProblemOf(finder);
    std::optional<RemoteWindow> window = finder.Find(kClass, kTitle);
    ASSERT_TRUE(window);
    // A handle the copy does not publish is answered "no" at once.
    EXPECT_EQ(finder.RequestActivation(RemoteWindow{window->pid, 0xBAD0, window->copyToken}).result,
              InstanceRegistry::HandOver::Result::Gone);
    EXPECT_TRUE(finder.RequestActivation(*window)) << "answered once brought forward";
    EXPECT_EQ(copy.Talk().Receive().value_or("(no reply)"), "asked for " + Hex(kMainWindow) + " alone");
    // What SetForegroundWindow's low bit asks reaches the copy with the handle.
    EXPECT_TRUE(finder.RequestActivation(*window, InstanceRegistry::ComesForward::LastActivePopup));
    EXPECT_EQ(copy.Talk().Receive().value_or("(no reply)"),
              "asked for " + Hex(kMainWindow) + " with its last active pop-up");

    // The pid and handle are real and only the token differs, so the token has to take part in
    // choosing the copy.
    EXPECT_FALSE(finder.RequestActivation(RemoteWindow{window->pid, kMainWindow, window->copyToken + 1}))
        << "a copy that does not exist";
    pollfd own{finder.RequestFd(), POLLIN, 0};
    EXPECT_EQ(poll(&own, 1, 0), 0) << "the finder's own channel woke";
    copy.Kill();
    EXPECT_FALSE(finder.RequestActivation(*window)) << "after the copy was killed";
}

TEST_F(InstanceRegistryTest, ActivationRequestWakesThePublishingCopy)
{
    ExpectActivationReachesTheCopy(folder_);
}

// A copy of an earlier build, still running after an upgrade, read a request's
// handle whole: with the pop-up's bit set it knew no such window and said no.
// A start asking for the pop-up must then ask for the window alone, and hand
// over, rather than run as a second copy beside it.
TEST_F(InstanceRegistryTest, AnOlderCopyThatRefusesThePopUpIsAskedForItsWindowAlone)
{
    // Plays the older copy by refusing each request for the pop-up and granting each for the
    // window alone.
    ChildProcess copy([this](Link& link) {
        InstanceRegistry registry(folder_);
        if (!registry.Publish(kMainWindow, kClass, kTitle)) {
            link.Send("failed: " + ProblemOf(registry));
            return 1;
        }
        link.Send("ready");
        pollfd request{registry.RequestFd(), POLLIN, 0};
        std::string heard = "asked for";
        // Counts answers and not wake-ups, because the two requests may be taken together or one
        // at a time.
        for (int answered = 0; answered < 2;) {
            if (poll(&request, 1, kReplyTimeoutMs) != 1) {
                // Reports what had been heard so far, so a failure shows whether the second
                // request was missing.
                link.Send(heard + ", then nothing more");
                return 1;
            }
            for (InstanceRegistry::ActivationRequest& asking : registry.TakeActivationRequests()) {
                const bool popup = asking.What() == InstanceRegistry::ComesForward::LastActivePopup;
                asking.Answer(!popup);
                heard.append(popup ? " the pop-up (refused)" : " the window (brought forward)");
                ++answered;
            }
        }
        link.Send(heard);
        link.Receive(-1);
        return 0;
    });
    ASSERT_EQ(copy.Talk().Receive().value_or("(no reply)"), "ready");
    InstanceRegistry finder(folder_);
    std::optional<RemoteWindow> window = finder.Find(kClass, kTitle);
    ASSERT_TRUE(window);
    // A single call must lead to both requests: the refusal of the first is not its result, the
    // granted second one is.
    EXPECT_TRUE(finder.RequestActivation(*window, InstanceRegistry::ComesForward::LastActivePopup));
    EXPECT_EQ(copy.Talk().Receive().value_or("(no reply)"),
              "asked for the pop-up (refused) the window (brought forward)");
}

// Socket addresses hold about a hundred bytes; a deep folder works all the same.
TEST_F(InstanceRegistryTest, ActivationWorksInAFolderWithALongPath)
{
    // This name alone is longer than the 108 bytes Linux has for a socket's path, so an address
    // spelling out the whole path cannot work here.
    fs::path deep = base_ / std::string(120, 'd');
    ASSERT_TRUE(fs::create_directory(deep));
    ExpectActivationReachesTheCopy(deep / "copies");
}

// A descriptor made full, and left blocking: the write end of a pipe or a
// stream socket's end that nobody reads.
int FullAndBlocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    // Without blocking, a write to a full descriptor fails at once, which is how the loop below
    // knows when to stop.
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    const std::string chunk(4096, 'x');
    // Large chunks fill most of the space. A pipe refuses a chunk of this size when it does not
    // fit whole, so single bytes use up the rest; the loop ends when neither goes in.
    while (write(fd, chunk.data(), chunk.size()) > 0 || write(fd, chunk.data(), 1) > 0) {
    }
    // The blocking mode belongs to the open file and not to the descriptor number, so the copy
    // that is sent this end receives it blocking as well.
    fcntl(fd, F_SETFL, flags);
    return fd;
}

// A request of this user's that sends, in place of a fresh pipe's end, one on
// which the answer could wait for ever: the copy drops the requester, keeps
// running, and answers the next start as ever.
TEST_F(InstanceRegistryTest, ARequesterThatTakesNoAnswerDoesNotHoldTheCopy)
{
    struct Case {
        const char* name;
        std::function<std::pair<int, int>()> make;  // the end sent, and the end the test keeps
    };
    const std::vector<Case> cases = {
        {"the write end of a full, blocking pipe", [] {
             int ends[2] = {-1, -1};
             EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
             return std::pair{FullAndBlocking(ends[1]), ends[0]};
         }},
        {"a full, blocking stream socket", [] {
             int ends[2] = {-1, -1};
             EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
             return std::pair{FullAndBlocking(ends[0]), ends[1]};
         }},
    };
    for (const Case& hostile : cases) {
        SCOPED_TRACE(hostile.name);
        std::error_code error;
        // Each case starts without the folder, so the channel found below can only be the new
        // copy's.
        fs::remove_all(folder_, error);
        ChildProcess copy([this](Link& link) {
            InstanceRegistry registry(folder_);
            if (!registry.Publish(kMainWindow, kClass, kTitle)) {
                link.Send("failed: " + ProblemOf(registry));
                return 1;
            }
            link.Send("ready");
            pollfd request{registry.RequestFd(), POLLIN, 0};
            // Has no way out while requests can be waited for; the copy is killed when its
            // ChildProcess goes at the end of the case.
            for (;;) {
                if (poll(&request, 1, -1) != 1)
                    return 1;
                for (InstanceRegistry::ActivationRequest& asking : registry.TakeActivationRequests())
                    asking.Answer(true);
                // Sent only after every answer of this wake-up has returned. If one of them
                // blocked, the line would never come and the test's Receive would time out.
                link.Send("answered");
            }
        });
        ASSERT_EQ(copy.Talk().Receive().value_or("(no reply)"), "ready");
        std::vector<std::string> names = FilesIn(folder_);
        // No finder exists yet, so the copy's is the only channel in the folder.
        auto channel = std::find_if(names.begin(), names.end(), [](const std::string& name) { return name.ends_with(".sock"); });
        ASSERT_NE(channel, names.end()) << Join(names);

        // `kept` stays open and unread until the end of the case. Were it closed, writing to the
        // sent end would fail at once and there would be nothing to wait for.
        const auto [sent, kept] = hostile.make();
        std::string request = "PWFRONT1";
        // The handle follows the text as eight bytes, lowest first: 0x10010 gives 10 00 01 00 00
        // 00 00 00, and the request is 16 bytes long.
        for (int byte = 0; byte < 8; ++byte)
            request.push_back(static_cast<char>((kMainWindow >> (8 * byte)) & 0xFF));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = (folder_ / *channel).string();
        // Strictly shorter, so at least one zero of the cleared address remains after the path and
        // ends it.
        ASSERT_LT(path.size(), sizeof address.sun_path);
        std::copy(path.begin(), path.end(), address.sun_path);
        const int sender = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        iovec bytes{request.data(), request.size()};
        // The buffer needs the header's alignment, and CMSG_SPACE counts the padding after the
        // descriptor. The length set in the header below is CMSG_LEN, which leaves that padding
        // out.
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        msghdr message{};
        message.msg_name = &address;
        message.msg_namelen = sizeof address;
        message.msg_iov = &bytes;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* passed = CMSG_FIRSTHDR(&message);
        passed->cmsg_level = SOL_SOCKET;
        passed->cmsg_type = SCM_RIGHTS;
        passed->cmsg_len = CMSG_LEN(sizeof(int));
        // Copied bytewise, as the data area is not promised to be aligned for an int.
        std::memcpy(CMSG_DATA(passed), &sent, sizeof sent);
        EXPECT_EQ(sendmsg(sender, &message, 0), static_cast<ssize_t>(request.size()));
        close(sender);
        // The message in transit keeps its own reference to the open file, so closing it here does
        // not take it from the copy.
        close(sent);

        ASSERT_EQ(copy.Talk().Receive().value_or("(no reply: the copy waits in the answer)"), "answered");
        // An ordinary request from a real finder must now go through, which shows that the copy
        // still serves its channel after the odd one.
        InstanceRegistry finder(folder_);
        std::optional<RemoteWindow> window = finder.Find(kClass, kTitle);
        ASSERT_TRUE(window);
        EXPECT_TRUE(finder.RequestActivation(*window)) << "the next start is answered";
        EXPECT_EQ(copy.Talk().Receive().value_or("(no reply)"), "answered");
        close(kept);
    }
}

TEST_F(InstanceRegistryTest, MakesAPrivateFolderWhateverTheUmask)
{
    // The masks cover both directions. With 0 nothing is taken from the modes a program asks for;
    // with 0277 even the owner's write bit goes, so that asking mkdir for 0700 gives 0500.
    for (mode_t mask : {mode_t{0}, mode_t{022}, mode_t{0277}}) {
        // The mask is written in decimal: 022 gives "umask18" and 0277 gives "umask191". The last
        // check below relies on "umask0".
        fs::path folder = base_ / ("umask" + std::to_string(mask));
        mode_t previous = umask(mask);
        InstanceRegistry registry(folder);
        bool published = static_cast<bool>(registry.Publish(kMainWindow, kClass, kTitle));
        // The umask holds for the whole process, so it is put back before the first ASSERT, which
        // could leave the test early.
        umask(previous);
        struct stat status {};
        ASSERT_EQ(lstat(folder.c_str(), &status), 0) << "umask " << mask;
        EXPECT_TRUE(registry.Usable()) << "umask " << mask << ": " << ProblemOf(registry);
        EXPECT_TRUE(published) << "umask " << mask;
        EXPECT_TRUE(S_ISDIR(status.st_mode)) << "umask " << mask;
        EXPECT_EQ(status.st_mode & 07777, 0700u) << "umask " << mask;
        EXPECT_GE(registry.RequestFd(), 0) << "umask " << mask;
        for (const std::string& entry : EntriesIn(folder)) {
            ASSERT_EQ(lstat((folder / entry).c_str(), &status), 0);
            EXPECT_EQ(status.st_mode & 07777, 0600u) << "umask " << mask << ", " << entry;
        }
    }
    // The registry that made this folder went at the end of its round, so this one meets a folder
    // it did not create.
    InstanceRegistry existing(base_ / "umask0");
    EXPECT_TRUE(existing.Usable()) << "a private folder that is there: " << ProblemOf(existing);
}

TEST_F(InstanceRegistryTest, UnsafeFolderIsNotUsable)
{
    const bool root = geteuid() == 0;
    struct Case {
        const char* label;
        std::function<fs::path(const fs::path& dir)> make;
        bool needsRoot = false;
    };
    auto withMode = [](mode_t mode) {
        return [mode](const fs::path& dir) {
            fs::path folder = dir / "copies";
            mkdir(folder.c_str(), 0700);
            // Set apart from mkdir, whose mode the umask would cut down; 0770 could otherwise turn
            // into a mode that ought to be accepted.
            chmod(folder.c_str(), mode);
            return folder;
        };
    };
    auto linkToPrivate = [](const fs::path& dir) {
        mkdir((dir / "real").c_str(), 0700);
        // Throws if the link cannot be made, so the case fails rather than
        // testing something else.
        fs::create_directory_symlink(dir / "real", dir / "copies");
        return dir / "copies";
    };
    // A trailing slash makes the system follow the link, so lstat would describe the private
    // folder behind it; the link must be refused under that spelling too.
    const Case cases[] = {
        {"symbolic link to a private folder", linkToPrivate},
        {"symbolic link, named with a trailing slash", [&](const fs::path& dir) { return fs::path(linkToPrivate(dir).string() + "/"); }},
        {"dangling symbolic link", [](const fs::path& dir) {
             fs::create_directory_symlink(dir / "nowhere", dir / "copies");
             return dir / "copies";
         }},
        {"mode 0755", withMode(0755)},
        {"mode 0770", withMode(0770)},
        {"mode 0701", withMode(0701)},
        {"mode 0500, closed to its owner too", withMode(0500)},
        {"a regular file", [](const fs::path& dir) {
             std::ofstream(dir / "copies") << "not a folder";
             return dir / "copies";
         }},
        {"a missing parent folder", [](const fs::path& dir) { return dir / "missing" / "copies"; }},
        {"owned by another user", [](const fs::path& dir) {
             fs::path folder = dir / "copies";
             mkdir(folder.c_str(), 0700);
             // Only root may give a folder away, hence the mark on this case that it needs root.
             if (chown(folder.c_str(), 65534, 65534) != 0)
                 ADD_FAILURE() << "chown failed";
             return folder;
         }, true},
    };
    int index = 0;
    std::string leftOut;
    for (const Case& unsafe : cases) {
        if (unsafe.needsRoot && !root) {
            // Cases that cannot run are collected here, because GTEST_SKIP returns from the test
            // and would drop the remaining cases if used inside the loop.
            leftOut += std::string(leftOut.empty() ? "" : "; ") + unsafe.label + " (needs root)";
            continue;
        }
        // Each case has its own parent folder, so all can use the name "copies" without meeting
        // one another's files.
        fs::path dir = base_ / ("case" + std::to_string(index++));
        fs::create_directory(dir);
        InstanceRegistry registry(unsafe.make(dir));
        EXPECT_FALSE(registry.Usable()) << unsafe.label;
        EXPECT_FALSE(ProblemOf(registry).empty()) << unsafe.label;
        // From here on each call must turn the caller down quietly, as a program may go on using a
        // registry that is not usable.
        EXPECT_FALSE(registry.Publish(kMainWindow, kClass, kTitle)) << unsafe.label;
        EXPECT_FALSE(registry.Find(kClass, kTitle)) << unsafe.label;
        EXPECT_FALSE(registry.RequestActivation(RemoteWindow{1, kMainWindow, 1})) << unsafe.label;
        EXPECT_EQ(registry.RequestFd(), -1) << unsafe.label;
        EXPECT_TRUE(registry.TakeActivationRequests().empty()) << unsafe.label;
        // Nothing was written through a link.
        if (fs::exists(dir / "real")) {
            EXPECT_EQ(Join(FilesIn(dir / "real")), "(none)") << unsafe.label;
        }
        std::printf("%s: %s\n", unsafe.label, ProblemOf(registry).c_str());
    }
    if (!leftOut.empty())
        GTEST_SKIP() << "every other case ran; left out: " << leftOut;
}

// Files named like entries but not what a copy writes. Each is held locked,
// as a live copy would hold it, so the finder has to read it to reject it.
TEST_F(InstanceRegistryTest, MalformedEntriesAreSkipped)
{
    std::string genuine;
    std::string genuineName;
    pid_t copyPid = 0;
    {
        auto copy = StartCopy({{kMainWindow, std::u16string(kClass), std::u16string(kTitle)}});
        std::vector<std::string> entries = EntriesIn(folder_);
        ASSERT_EQ(entries.size(), 1u) << Join(FilesIn(folder_));
        genuineName = entries[0];
        genuine = ReadBytes(folder_ / genuineName);
        copyPid = copy->Pid();
        // Ending the copy in the ordinary way removes its files, so the folder then holds nothing
        // but what the test plants.
        ASSERT_EQ(copy->Finish(), 0);
    }
    ASSERT_FALSE(genuine.empty());
    const std::string prefix = genuineName.substr(0, genuineName.rfind('-'));
    int serial = 100;
    // Takes a new number at every call, so each planted file has its own name under the pid of the
    // copy that has ended.
    auto nextName = [&] { return folder_ / (prefix + "-" + std::to_string(serial++) + ".win"); };

    // Keeps every file open, and thereby locked, to the end of the test. The pointers are needed
    // because a HeldFile can be neither copied nor moved.
    std::vector<std::pair<std::string, std::unique_ptr<HeldFile>>> held;
    auto hold = [&](std::string label, const fs::path& path, const std::string& bytes, mode_t mode = 0600) {
        held.emplace_back(std::move(label), std::make_unique<HeldFile>(path, bytes, mode));
    };
    // Tries every shorter length, from an empty file to one byte missing, so no field may be read
    // past the end of the data.
    for (size_t length = 0; length < genuine.size(); ++length)
        hold("cut to " + std::to_string(length) + " bytes", nextName(), genuine.substr(0, length));
    hold("one byte more", nextName(), genuine + '\0');
    hold("twice over", nextName(), genuine + genuine);
    hold("a mebibyte", nextName(), genuine + std::string(1 << 20, 'x'));
    // A fixed seed gives the same noise in each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string noise(300, '\0');
    for (char& c : noise)
        c = static_cast<char>(random() & 0xFF);
    hold("noise", nextName(), noise);
    // The name says pid 1 while the bytes are those the copy wrote, so the two disagree.
    hold("names another pid", folder_ / ("1" + prefix.substr(prefix.find('-')) + "-500.win"), genuine);
    hold("open to the group", nextName(), genuine, 0640);
    if (geteuid() == 0) {
        hold("owned by another user", nextName(), genuine);
        if (fchown(held.back().second->Fd(), 65534, 65534) != 0)
            ADD_FAILURE() << "fchown failed";
    }
    // Its name does not end in ".win", so it is no entry by itself. The link to it leads to
    // genuine bytes that are held, which leaves being a link as the reason to refuse it.
    hold("the target of the link below", folder_ / "genuine.bytes", genuine);
    ASSERT_EQ(symlink("genuine.bytes", nextName().c_str()), 0);
    // Opening a FIFO to read normally waits for a writer, so a finder that opened it that way
    // would hang here.
    ASSERT_EQ(mkfifo(nextName().c_str(), 0600), 0);
    ASSERT_EQ(mkdir(nextName().c_str(), 0700), 0);
    // Nobody holds this one: it is a leftover and goes.
    fs::path leftover = nextName();
    std::ofstream(leftover, std::ios::binary) << genuine;
    fs::permissions(leftover, fs::perms::owner_read | fs::perms::owner_write);

    InstanceRegistry finder(folder_);
    ASSERT_TRUE(finder.Usable()) << ProblemOf(finder);
    std::optional<RemoteWindow> found = finder.Find(kClass, kTitle);
    EXPECT_FALSE(found) << "found " << Describe(found) << " among: " << Join(FilesIn(folder_));
    EXPECT_FALSE(fs::exists(leftover)) << "the unheld leftover stayed";

    // The same bytes, held under a proper name, are found: the files above
    // were read and turned down, not passed over.
    hold("control", nextName(), genuine);
    // The pid reported is that of a copy that has already ended, which again shows that the lock
    // and not the process decides whether an entry counts.
    EXPECT_EQ(Describe(finder.Find(kClass, kTitle)), "pid " + std::to_string(copyPid) + " handle " + Hex(kMainWindow));
}

TEST_F(InstanceRegistryTest, DefaultFolderIsThePrivateRuntimeFolderOrTheUsersCache)
{
    auto saved = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        // Copies the text, because the pointer from getenv may no longer be good once the variable
        // is set again.
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    const std::optional<std::string> runtime = saved("XDG_RUNTIME_DIR");
    const std::optional<std::string> temp = saved("TMPDIR");
    const std::optional<std::string> home = saved("HOME");
    // The last fallback is a temporary folder, so this points it into the test's own folder.
    setenv("TMPDIR", base_.c_str(), 1);
    mkdir((base_ / "home").c_str(), 0700);
    setenv("HOME", (base_ / "home").c_str(), 1);
    const fs::path fallback = base_ / "home" / ".cache" / "pellworth";

    mkdir((base_ / "private").c_str(), 0700);
    mkdir((base_ / "shared").c_str(), 0755);
    // Sets the mode without the umask, which could have made this folder private and so
    // acceptable.
    chmod((base_ / "shared").c_str(), 0755);
    struct Case {
        const char* label;
        std::optional<std::string> runtimeDir;
        fs::path expected;
    };
    const Case cases[] = {
        {"private runtime folder", (base_ / "private").string(), base_ / "private" / "pellworth"},
        {"unset", std::nullopt, fallback},
        {"empty", "", fallback},
        {"relative", "private", fallback},
        {"open to others", (base_ / "shared").string(), fallback},
        {"missing", (base_ / "missing").string(), fallback},
    };
    for (const Case& test : cases) {
        if (test.runtimeDir)
            setenv("XDG_RUNTIME_DIR", test.runtimeDir->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        EXPECT_EQ(InstanceRegistry::DefaultFolder(), test.expected) << test.label;
    }
    EXPECT_EQ(fs::status(base_ / "home" / ".cache").permissions() & fs::perms::all, fs::perms::owner_all)
        << "the cache folder is made private";

    // Without a home folder of this user's, the shared temporary folder,
    // where the registry refuses a name another user took first.
    unsetenv("XDG_RUNTIME_DIR");
    // With TMPDIR at the test's folder, user 1000 would get "pellworth-1000" in it; the uid keeps
    // users apart in a shared place.
    const fs::path temporary = base_ / ("pellworth-" + std::to_string(geteuid()));
    std::ofstream(base_ / "a-file") << "not a folder";
    // The four homes are none at all, a relative path, a missing folder and a regular file.
    for (const std::optional<std::string>& homeDir :
         {std::optional<std::string>(), std::optional<std::string>("home"), std::optional<std::string>((base_ / "missing").string()),
          std::optional<std::string>((base_ / "a-file").string())}) {
        if (homeDir)
            setenv("HOME", homeDir->c_str(), 1);
        else
            unsetenv("HOME");
        EXPECT_EQ(InstanceRegistry::DefaultFolder(), temporary) << "HOME " << homeDir.value_or("unset");
    }
    // A relative TMPDIR would put the registry wherever a start was made, so
    // that starts from two folders never meet: it is not taken.
    const fs::path before = fs::current_path();
    // From here the relative name "private" leads to a folder that exists and is private, so being
    // relative is the only ground for turning it down.
    fs::current_path(base_);
    setenv("TMPDIR", "private", 1);
    EXPECT_EQ(InstanceRegistry::DefaultFolder(), fs::path("/tmp") / ("pellworth-" + std::to_string(geteuid())))
        << "a relative TMPDIR";
    // Leaves the test's folder before TearDown removes it.
    fs::current_path(before);

    // A variable that was not set is removed again and not left empty. The environment is shared
    // by the whole process, so later tests would see a leftover value.
    auto restore = [](const char* name, const std::optional<std::string>& value) {
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    };
    restore("XDG_RUNTIME_DIR", runtime);
    restore("TMPDIR", temp);
    restore("HOME", home);
}

TEST_F(InstanceRegistryTest, ANameAnotherUserTookFirstIsRefusedNamingTheOwner)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root, to make files that belong to another user";
    }
    const uid_t other = 65534;
    struct Case {
        const char* label;
        std::function<void(const fs::path&)> make;
        const char* kind;
    };
    const Case cases[] = {
        {"a folder", [](const fs::path& path) { mkdir(path.c_str(), 0700); }, ""},
        {"a symbolic link", [&](const fs::path& path) { fs::create_directory_symlink(base_, path); }, "is a symbolic link that "},
        {"a FIFO", [](const fs::path& path) { mkfifo(path.c_str(), 0600); }, "is not a folder and "},
    };
    int index = 0;
    for (const Case& c : cases) {
        fs::path path = base_ / ("taken" + std::to_string(index++));
        c.make(path);
        // lchown changes the link itself; chown would follow it and give away the test's own
        // folder.
        ASSERT_EQ(lchown(path.c_str(), other, other), 0) << c.label;
        InstanceRegistry registry(path);
        EXPECT_FALSE(registry.Usable()) << c.label;
        const std::string problem = ProblemOf(registry);
        // The kind comes right before the owner in the message, as in "is a symbolic link that
        // belongs to ". For a folder it is empty, so only the owner is looked for.
        EXPECT_NE(problem.find(std::string(c.kind) + "belongs to "), std::string::npos) << c.label << ": " << problem;
        EXPECT_NE(problem.find("(uid 65534), not to this user"), std::string::npos) << c.label << ": " << problem;
    }
}

// Processes of `uid` that each hold `descriptors` open, ignore SIGUSR1 and
// last until the planter ends; their pids come as one line "pids ...".
int PlantProcesses(Link& link, uid_t uid, int count, int descriptors)
{
    // Leaves 64 descriptors beyond those held on purpose, for the pipes and whatever is already
    // open: 4000 asks for a limit of 4064.
    const rlim_t room = static_cast<rlim_t>(descriptors) + 64;
    const rlimit limit{room, room};
    int hold[2];
    // Done while still root, since raising the hard limit needs that privilege.
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0 || pipe(hold) != 0)
        return 1;
    const int null = open("/dev/null", O_RDONLY);
    for (int held = 0; held < descriptors; ++held)
        if (dup(null) < 0)
            return 1;
    // Groups go first and the user last, because after setresuid the process may no longer change
    // the others. Changing the user also makes Linux treat the process as not dumpable, which
    // gives its /proc files to root; the prctl call gives them back to the user.
    if (uid != 0 && (setgroups(0, nullptr) != 0 || setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0 ||
                     prctl(PR_SET_DUMPABLE, 1) != 0))
        return 1;
    std::string pids = "pids";
    for (int made = 0; made < count; ++made) {
        const pid_t pid = fork();
        if (pid < 0)
            return 1;
        if (pid == 0) {
            // Only the planter may keep the write end. When it ends, even by SIGKILL, the read
            // below returns 0 and each process leaves by itself.
            close(hold[1]);
            // The default action of SIGUSR1 would end the process.
            signal(SIGUSR1, SIG_IGN);
            char byte;
            while (read(hold[0], &byte, 1) != 0) {
            }
            _exit(0);
        }
        // The forked process inherits every duplicated descriptor, so each one holds the full
        // number without opening any itself.
        pids += " " + std::to_string(pid);
    }
    link.Send(pids);
    link.Receive(-1);
    return 0;
}

// Root's refresh of every user's status-bar runs, against records one user
// planted in its own folder: what it costs never grows with what the records
// name, and only a record of the user's own live process, by its start time,
// is a run.
TEST_F(InstanceRegistryTest, RecordsAnotherUserPlantedCostRootsRefreshAlmostNothing)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to plant records as another user and refresh every user's runs";
    constexpr uid_t kUser = 65534;
    constexpr int kPlanted = 200;
    constexpr int kDescriptors = 4000;
    // About 2.6 s when each record's process had its descriptors walked;
    // a few milliseconds when it is not.
    constexpr auto kBudget = std::chrono::milliseconds(1000);
    const fs::path runtimeRoot = base_ / "run";
    const fs::path folder = runtimeRoot / std::to_string(kUser) / "pellworth";
    // Parents come first in this list. The top folder stays root's, and the two below it are given
    // to the user.
    for (const fs::path& made : {runtimeRoot, folder.parent_path(), folder}) {
        ASSERT_EQ(mkdir(made.c_str(), 0700), 0) << made;
        if (made != runtimeRoot) {
            ASSERT_EQ(chown(made.c_str(), kUser, kUser), 0) << made;
        }
    }
    struct Case {
        const char* name;
        uid_t processOwner;
        uint64_t startOffset;  // added to the process's real start time in the record's name
        bool runs;
    };
    const Case cases[] = {
        {"the user's own processes, each holding 4,000 descriptors", kUser, 0, true},
        {"root's processes, each holding 4,000 descriptors", 0, 0, false},
        {"the user's own processes, under a start time not theirs", kUser, 1, false},
    };
    for (const Case& planted : cases) {
        SCOPED_TRACE(planted.name);
        ChildProcess planter([&](Link& link) { return PlantProcesses(link, planted.processOwner, kPlanted, kDescriptors); });
        std::istringstream pids(planter.Talk().Receive().value_or(""));
        std::string word;
        ASSERT_TRUE(pids >> word && word == "pids");
        std::vector<int> records;
        for (pid_t pid; pids >> pid;) {
            // A record's name joins the pid and the start time: a process 70 started at 500 gives
            // "70-500.status", or "70-501.status" with an offset of 1, which fits no living
            // process.
            std::optional<uint64_t> start = host::ProcessStartTime(pid);
            ASSERT_TRUE(start);
            const fs::path record = folder / (std::to_string(pid) + "-" + std::to_string(*start + planted.startOffset) + ".status");
            const int fd = open(record.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            // The open descriptor keeps the record locked during the refresh, and giving the file
            // to the user makes it look as if the user had written it.
            ASSERT_TRUE(fd >= 0 && fchown(fd, kUser, kUser) == 0 && flock(fd, LOCK_EX) == 0) << record;
            records.push_back(fd);
        }
        // Guards the timing: with fewer records than planned, the refresh could meet its budget
        // without proving anything.
        ASSERT_EQ(records.size(), static_cast<size_t>(kPlanted));

        // Only the refresh is timed; starting the processes and writing the records are already
        // done.
        const auto began = std::chrono::steady_clock::now();
        const host::RefreshOutcome outcome = host::RefreshEveryUsersStatusRuns(runtimeRoot);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
        EXPECT_LT(took, kBudget) << "for " << kPlanted << " records";
        // Either all 200 records are reached or none. The refused ones must not be reported as
        // problems either.
        EXPECT_EQ(outcome.reached.size(), planted.runs ? records.size() : 0u);
        EXPECT_TRUE(outcome.problems.empty());
        for (int fd : records)
            close(fd);
        // Clears the records so that the next case counts only its own. The planter is killed at
        // the end of this round, and its processes end with it.
        for (const std::string& name : FilesIn(folder))
            fs::remove(folder / name);
    }
}

}  // namespace

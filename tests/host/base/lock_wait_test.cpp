// Waiting for an exclusive flock with a limit: taken at once when free,
// refused after the limit while another holds it, taken as soon as the
// holder lets go, given up at once for a held stop signal (left pending);
// the process's SIGALRM handling is left as it was.
#include "host/base/lock_wait.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// One file, opened twice: two open descriptions, as two copies have.
class TwoHolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = testing::TempDir() + "lock_wait_XXXXXX";
        const int fd = mkstemp(pattern.data());
        ASSERT_GE(fd, 0);
        path_ = pattern;
        first_ = fd;
        second_ = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(second_, 0);
    }
    void TearDown() override
    {
        close(first_);
        close(second_);
        unlink(path_.c_str());
    }

    std::string path_;
    int first_ = -1, second_ = -1;
};

TEST_F(TwoHolders, TakesAFreeLockAtOnceAndGivesUpOnAHeldOneAtTheLimit)
{
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, nullptr, &before);
    struct sigaction actionBefore {};
    sigaction(SIGALRM, nullptr, &actionBefore);

    ASSERT_TRUE(host::LockExclusiveWithin(first_, 10s)) << "a free lock";
    for (const auto limit : {0ms, 1ms, 200ms}) {
        const auto started = std::chrono::steady_clock::now();
        const host::Result<void> taken = host::LockExclusiveWithin(second_, limit);
        ASSERT_FALSE(taken) << "limit " << limit.count() << " ms";
        EXPECT_EQ(taken.Error().error, ETIMEDOUT) << "limit " << limit.count() << " ms: " << taken.Error().message;
        const auto waited = std::chrono::steady_clock::now() - started;
        EXPECT_GE(waited, limit) << "limit " << limit.count() << " ms, waited "
                                 << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count() << " ms";
    }

    sigset_t after;
    pthread_sigmask(SIG_BLOCK, nullptr, &after);
    struct sigaction actionAfter {};
    sigaction(SIGALRM, nullptr, &actionAfter);
    EXPECT_EQ(sigismember(&after, SIGALRM), sigismember(&before, SIGALRM)) << "the thread's mask is as it was";
    EXPECT_EQ(actionAfter.sa_handler, actionBefore.sa_handler) << "SIGALRM's handling is as it was";
}

// What the thread `tid` of this process waits in, as the kernel names it.
std::string WaitingIn(pid_t tid)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/wchan");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(TwoHolders, TakesTheLockWhenTheHolderLetsGo)
{
    ASSERT_EQ(flock(first_, LOCK_EX), 0);
    const pid_t waiter = gettid();
    // Let go once the waiter blocks in the kernel for it.
    std::thread holder([&] {
        while (WaitingIn(waiter).find("lock") == std::string::npos)
            std::this_thread::sleep_for(1ms);
        flock(first_, LOCK_UN);
    });
    // The limit is far away: only the holder's letting go ends the wait.
    EXPECT_TRUE(host::LockExclusiveWithin(second_, 600s));
    holder.join();
    EXPECT_NE(flock(first_, LOCK_EX | LOCK_NB), 0) << "the waiter holds it now";
}

TEST_F(TwoHolders, AHeldStopSignalEndsTheWaitAtOnceAndIsLeftPending)
{
    ASSERT_EQ(flock(first_, LOCK_EX), 0);
    struct Case {
        const char* name;
        int signal;
        bool ignored;       // its action is to ignore it, as under nohup
        bool duringTheWait; // sent once the wait has begun, not before it
    };
    const Case cases[] = {
        {"SIGTERM pending before the wait", SIGTERM, false, false},
        {"SIGHUP sent during the wait", SIGHUP, false, true},
        {"SIGQUIT sent during the wait", SIGQUIT, false, true},
        {"SIGINT ignored since the start", SIGINT, true, false},
    };
    for (const Case& c : cases) {
        sigset_t held, before;
        sigemptyset(&held);
        sigaddset(&held, c.signal);
        pthread_sigmask(SIG_BLOCK, &held, &before);
        struct sigaction ignore {}, actionBefore {};
        ignore.sa_handler = c.ignored ? SIG_IGN : SIG_DFL;
        sigaction(c.signal, &ignore, &actionBefore);
        const pid_t waiter = gettid();
        // Made while the signal is held, so it holds it too and the signal
        // goes to the waiter.
        std::thread sender;
        if (c.duringTheWait) {
            sender = std::thread([&] {
                for (int i = 0; i < 500 && WaitingIn(waiter).find("lock") == std::string::npos; i++)
                    std::this_thread::sleep_for(10ms);
                kill(getpid(), c.signal);
            });
        } else {
            kill(getpid(), c.signal);
        }

        const auto limit = c.ignored ? 300ms : 60s;
        const auto started = std::chrono::steady_clock::now();
        const host::Result<void> taken = host::LockExclusiveWithin(second_, limit);
        EXPECT_FALSE(taken) << c.name;
        if (!taken) {
            EXPECT_EQ(taken.Error().stopped, !c.ignored) << c.name << ": " << taken.Error().message;
        }
        const auto waited = std::chrono::steady_clock::now() - started;
        if (sender.joinable())
            sender.join();
        if (c.ignored)
            EXPECT_GE(waited, limit) << c.name << ": an ignored signal is no stop";
        else
            EXPECT_LT(waited, 30s) << c.name << ": the wait went on";

        sigset_t pending;
        sigpending(&pending);
        EXPECT_EQ(sigismember(&pending, c.signal), 1) << c.name << ": the signal is left pending";
        struct sigaction actionAfter {};
        sigaction(c.signal, nullptr, &actionAfter);
        EXPECT_EQ(actionAfter.sa_handler, ignore.sa_handler) << c.name << ": its action is as it was";
        const timespec now{};
        sigtimedwait(&held, nullptr, &now);
        sigaction(c.signal, &actionBefore, nullptr);
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
}

}  // namespace

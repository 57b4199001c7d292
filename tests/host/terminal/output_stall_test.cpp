// The program in a terminal that takes no output, for a reason it cannot see
// coming: another process stopped the terminal's output, or whoever reads the
// terminal has stopped reading and its queue is full. A drawing then waits
// for room; a stop signal must still end the run in order within a second.
// The terminal is a pseudo-terminal of the test's own, which only this test
// reads (tmux always reads its panes).
#include "support/held_back.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ProgramInTerminal {
public:
    // The program in a session of its own, the terminal its controlling one;
    // or, `asJob`, as a shell's job runs: a process group of its own in the
    // test's session (whose parent, the test, is in another), so that Ctrl-Z
    // stops it there, the terminal not its controlling one.
    explicit ProgramInTerminal(const fs::path& runtime, bool asJob = false)
    {
        winsize size{};
        size.ws_row = 24;
        size.ws_col = 80;
        if (asJob) {
            int slave = -1;
            if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0)
                return;
            pid_ = fork();
            if (pid_ == 0) {
                setpgid(0, 0);
                for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
                    dup2(slave, fd);
                Exec(runtime);
            }
            close(slave);
        } else {
            pid_ = forkpty(&master_, nullptr, nullptr, &size);
            if (pid_ == 0)
                Exec(runtime);
        }
        if (pid_ > 0)
            slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY | O_NONBLOCK);
    }
    ~ProgramInTerminal()
    {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (slave_ >= 0)
            close(slave_);
        if (master_ >= 0)
            close(master_);
    }
    ProgramInTerminal(const ProgramInTerminal&) = delete;
    ProgramInTerminal& operator=(const ProgramInTerminal&) = delete;

    pid_t Pid() const { return pid_; }
    int Slave() const { return slave_; }

    // Reads what the program draws until `text` has come, for at most ten
    // seconds.
    bool Shows(const std::string& text)
    {
        std::string seen;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd output{master_, POLLIN, 0};
            if (poll(&output, 1, 100) != 1)
                continue;
            char bytes[4096];
            ssize_t got = read(master_, bytes, sizeof bytes);
            if (got <= 0)
                return false;
            seen.append(bytes, static_cast<size_t>(got));
            if (seen.find(text) != std::string::npos)
                return true;
        }
        return false;
    }

    // Types `keys` at the terminal; Type then waits (at most ten seconds)
    // until the program has read them.
    bool Send(const std::string& keys)
    {
        return write(master_, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
    }
    bool Type(const std::string& keys)
    {
        if (!Send(keys))
            return false;
        for (int i = 0; i < 1000; i++) {
            int waiting = 0;
            if (ioctl(slave_, FIONREAD, &waiting) == 0 && waiting == 0)
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    // The exit status, if the program ends within `limit`.
    std::optional<int> EndsWithin(std::chrono::milliseconds limit)
    {
        // The time the machine held it back from a processor is added.
        const auto deadline = std::chrono::steady_clock::now() + limit - support::HeldBack(pid_);
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= deadline + support::HeldBack(pid_))
                return std::nullopt;
            std::this_thread::sleep_for(5ms);
        }
        ended_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // Whether the program stopped (true) or ended, within `limit`; it is
    // left stopped, or unreaped.
    std::optional<bool> StopsWithin(std::chrono::milliseconds limit) const
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            siginfo_t info{};
            if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WSTOPPED | WNOHANG | WNOWAIT) != 0)
                return std::nullopt;
            if (info.si_pid == pid_)
                return info.si_code == CLD_STOPPED;
            if (std::chrono::steady_clock::now() >= deadline)
                return std::nullopt;
            std::this_thread::sleep_for(5ms);
        }
    }

private:
    [[noreturn]] static void Exec(const fs::path& runtime)
    {
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("TERM", "xterm", 1);
        setenv("LANG", "C.UTF-8", 1);
        execl(PELLWORTH_PROGRAM, PELLWORTH_PROGRAM, "--device-power", "simulated", static_cast<char*>(nullptr));
        _exit(127);
    }

    int master_ = -1;
    int slave_ = -1;
    pid_t pid_ = -1;
    bool ended_ = false;
};

// Where each of the process's threads waits in the kernel.
std::string WaitingIn(pid_t pid)
{
    std::string where;
    const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto& task : fs::directory_iterator(tasks, error)) {
        std::ifstream wchan(task.path() / "wchan");
        std::string name;
        std::getline(wchan, name);
        where += (where.empty() ? "" : ", ") + name;
    }
    return where;
}

// The terminal's queue to its reader filled from outside, as a reader that
// stopped reading leaves it.
void FillQueue(int slave)
{
    char bytes[4096];
    std::fill(std::begin(bytes), std::end(bytes), 'x');
    // To the last byte: room left for a few bytes would take a small drawing.
    for (size_t size = sizeof bytes; size > 0; size /= 2) {
        while (write(slave, bytes, size) > 0) {
        }
    }
}

TEST(TerminalOutputStall, AStopSignalEndsARunWhoseDrawingWaitsWithinASecond)
{
    struct Stall {
        const char* what;
        std::function<void(int slave)> stall;
    };
    const std::vector<Stall> stalls{
        {"output stopped by another process (tcflow TCOOFF)", [](int slave) { tcflow(slave, TCOOFF); }},
        {"a reader that takes nothing, the terminal's queue full", FillQueue},
    };
    const fs::path runtime = fs::temp_directory_path() / ("pellworth-stall-" + std::to_string(getpid()));
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    for (const Stall& stall : stalls) {
        for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
            const std::string name = std::string(stall.what) + ", signal " + strsignal(signal);
            ProgramInTerminal program(runtime);
            ASSERT_GT(program.Pid(), 0) << name;
            ASSERT_GE(program.Slave(), 0) << name;
            ASSERT_TRUE(program.Shows("Refresh")) << name << ": the phone was never drawn";
            stall.stall(program.Slave());
            // Keys that change the screen: the drawing that follows finds
            // no room.
            ASSERT_TRUE(program.Type("typed")) << name << ": the keys were never read";
            // The keys read, the next wait it blocks in is the drawing's.
            const auto blocked = [&] {
                const std::string in = WaitingIn(program.Pid());
                return in.find("wait_woken") != std::string::npos || in.find("poll") != std::string::npos;
            };
            // Seen once is enough: the wait may end for a moment at any time
            // (a timer, the output's pipe), so it is not asked twice.
            bool waited = false;
            for (int i = 0; i < 6000 && !(waited = blocked()); i++)
                std::this_thread::sleep_for(10ms);
            ASSERT_TRUE(waited) << name << ": never waited again; it waits in " << WaitingIn(program.Pid());
            kill(program.Pid(), signal);
            std::optional<int> status = program.EndsWithin(1s);
            ASSERT_TRUE(status) << name << ": still running a second later, waiting in " << WaitingIn(program.Pid());
            EXPECT_EQ(*status, 0) << name;
        }
    }
    fs::remove_all(runtime);
}

// A drawing held while the terminal took nothing comes, whole and in
// order, once it takes output again: the program kept it, and nobody's
// output was started or dropped for it.
TEST(TerminalOutputStall, ADrawingHeldWhileTheTerminalTookNothingComesOnceItTakesOutputAgain)
{
    const fs::path runtime = fs::temp_directory_path() / ("pellworth-stall-held-" + std::to_string(getpid()));
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    {
        ProgramInTerminal program(runtime);
        ASSERT_GT(program.Pid(), 0);
        ASSERT_GE(program.Slave(), 0);
        ASSERT_TRUE(program.Shows("Refresh")) << "the phone was never drawn";
        tcflow(program.Slave(), TCOOFF);
        ASSERT_TRUE(program.Type("typed")) << "the keys were never read";
        tcflow(program.Slave(), TCOON);
        EXPECT_TRUE(program.Shows("typed")) << "the drawing held back never came";
        kill(program.Pid(), SIGTERM);
        std::optional<int> status = program.EndsWithin(1s);
        ASSERT_TRUE(status);
        EXPECT_EQ(*status, 0);
    }
    fs::remove_all(runtime);
}

// Fills the terminal's queue and types a key the program reads, whose
// drawing then finds no room and waits, held by the program, for the
// terminal to take it.
bool StallADrawing(ProgramInTerminal& program)
{
    FillQueue(program.Slave());
    return program.Type("x");
}

// A Ctrl-Z (SIGTSTP) that comes with a stop signal, both taken in while a
// drawing waits for the terminal, does not suspend a program that is
// ending: it ends in order, and is never left stopped until fg.
TEST(TerminalOutputStall, ACtrlZThatComesWithAStopSignalDoesNotSuspendTheEnd)
{
    const fs::path runtime = fs::temp_directory_path() / ("pellworth-stall-job-" + std::to_string(getpid()));
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    for (int signal : {SIGTERM, SIGHUP}) {
        const std::string name = std::string("signal ") + strsignal(signal);
        ProgramInTerminal program(runtime, true);
        ASSERT_GT(program.Pid(), 0) << name;
        ASSERT_GE(program.Slave(), 0) << name;
        ASSERT_TRUE(program.Shows("Refresh")) << name << ": the phone was never drawn";
        // Neither signal is taken in before the stop lets the drawing go.
        ASSERT_TRUE(StallADrawing(program)) << name << ": no drawing waited; it waits in " << WaitingIn(program.Pid());
        kill(program.Pid(), signal);
        kill(program.Pid(), SIGTSTP);
        std::optional<bool> stopped = program.StopsWithin(2s);
        ASSERT_TRUE(stopped) << name << ": neither ended nor stopped, waiting in " << WaitingIn(program.Pid());
        EXPECT_FALSE(*stopped) << name << ": suspended instead of ending";
        if (!*stopped) {
            std::optional<int> status = program.EndsWithin(1s);
            ASSERT_TRUE(status) << name;
            EXPECT_EQ(*status, 0) << name;
        }
    }
    fs::remove_all(runtime);
}

}  // namespace


// The program as a status bar runs it: build/pellworth --device-status as a
// separate process reading a power-supply folder that the test writes, its
// lines read from a pipe and parsed as JSON, signals sent as a bar (or a
// power-change rule) sends them.
#include "support/json_value.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A power-supply folder as the kernel lays it out: a battery and a mains
// supply, each attribute a file holding one value.
class SupplyFolder {
public:
    explicit SupplyFolder(const fs::path& root) : root_(root)
    {
        fs::create_directories(root_ / "BAT0");
        fs::create_directories(root_ / "AC");
        Write("BAT0", "type", "Battery");
        Write("AC", "type", "Mains");
        Set(false, 40);
    }
    void Set(bool onCharger, int level)
    {
        Write("AC", "online", onCharger ? "1" : "0");
        Write("BAT0", "status", onCharger ? "Charging" : "Discharging");
        Write("BAT0", "capacity", std::to_string(level));
    }

private:
    void Write(const std::string& supply, const std::string& attribute, const std::string& value)
    {
        std::ofstream(root_ / supply / attribute) << value << "\n";
    }
    fs::path root_;
};

// The running status front-end: its standard output is the read end of a
// pipe held here; standard error goes to a file.
class StatusRun {
public:
    StatusRun(const fs::path& work, std::vector<std::string> options) : errPath_(work / "status.err")
    {
        int pipeFds[2];
        if (pipe2(pipeFds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            setenv("XDG_RUNTIME_DIR", work.c_str(), 1);
            dup2(pipeFds[1], STDOUT_FILENO);
            if (!freopen(errPath_.c_str(), "w", stderr) || !freopen("/dev/null", "r", stdin))
                _exit(126);
            std::vector<std::string> args{PELLWORTH_PROGRAM, "--device-status"};
            args.insert(args.end(), options.begin(), options.end());
            std::vector<char*> argv;
            for (std::string& arg : args)
                argv.push_back(arg.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(pipeFds[1]);
        out_ = pipeFds[0];
    }
    ~StatusRun()
    {
        if (out_ >= 0)
            close(out_);
        if (!status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    StatusRun(const StatusRun&) = delete;
    StatusRun& operator=(const StatusRun&) = delete;

    pid_t Pid() const { return pid_; }
    void Signal(int signal) const { kill(pid_, signal); }

    // The next line, without its line feed; nothing if none comes in time.
    std::optional<std::string> NextLine(std::chrono::milliseconds within = 5s)
    {
        const auto deadline = std::chrono::steady_clock::now() + within;
        for (;;) {
            if (size_t end = pending_.find('\n'); end != std::string::npos) {
                std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd fd{out_, POLLIN, 0};
            if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0)
                return std::nullopt;
            char chunk[4096];
            const ssize_t got = read(out_, chunk, sizeof chunk);
            if (got <= 0)
                return std::nullopt;
            pending_.append(chunk, static_cast<size_t>(got));
        }
    }

    // The next line, parsed; a failure names what came instead.
    json::Object NextObject()
    {
        const std::optional<std::string> line = NextLine();
        if (!line) {
            ADD_FAILURE() << "no line came; standard error: " << ReadFile(errPath_);
            return {};
        }
        const json::ParseResult parsed = json::Parse(*line);
        if (!parsed.value || !parsed.value->AsObject()) {
            ADD_FAILURE() << "not a JSON object (" << parsed.error << "): " << *line;
            return {};
        }
        return *parsed.value->AsObject();
    }

    void CloseOutput()
    {
        close(out_);
        out_ = -1;
    }

    // The exit status (128 + signal if killed), or nothing if the program
    // has not ended in time.
    std::optional<int> Ended(std::chrono::milliseconds within = 5s)
    {
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return status_;
            }
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }
    std::string Errors() const { return ReadFile(errPath_); }

private:
    fs::path errPath_;
    pid_t pid_ = -1;
    int out_ = -1;
    std::string pending_;
    std::optional<int> status_;
};

std::string Text(const json::Object& line, const char* member)
{
    auto it = line.find(member);
    return it != line.end() && it->second.String() ? *it->second.String() : "(no string " + std::string(member) + ")";
}

std::optional<double> Percentage(const json::Object& line)
{
    auto it = line.find("percentage");
    if (it == line.end() || !it->second.Number())
        return std::nullopt;
    return *it->second.Number();
}

class StatusBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/pellworth-status-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        work_ = pattern;
        supplies_ = work_ / "power_supply";
    }
    void TearDown() override { fs::remove_all(work_); }

    std::vector<std::string> Options(std::vector<std::string> more = {}) const
    {
        std::vector<std::string> options{"--device-sysfs", supplies_.string()};
        options.insert(options.end(), more.begin(), more.end());
        return options;
    }

    fs::path work_;
    fs::path supplies_;
};

// On the real clock nothing ticks within the test, so every line after the
// first comes from SIGUSR1.
TEST_F(StatusBarTest, ALineAtStartAndOneForEachRefreshThatSIGUSR1Asks)
{
    SupplyFolder supplies(supplies_);
    StatusRun run(work_, Options());

    json::Object first = run.NextObject();
    EXPECT_EQ(Text(first, "class"), "battery");
    EXPECT_EQ(Percentage(first), 40);
    EXPECT_EQ(Text(first, "text"), "16h:15m");
    EXPECT_EQ(Text(first, "tooltip"), " battery level : 40%\r\n start level : 0%\r\n time running: 0h:0m\r\n"
                                      " time left: 16h:15m\r\n \r\nthe longer i run, the better this guess gets");

    run.Signal(SIGUSR1);
    json::Object refreshed = run.NextObject();
    EXPECT_NE(Text(refreshed, "tooltip").find("start level : 40%\r\n time running: 0h:0m"), std::string::npos)
        << "a refresh without a tick: " << Text(refreshed, "tooltip");
    // The same report again leaves the view as it was: no line.
    run.Signal(SIGUSR1);
    EXPECT_EQ(run.NextLine(500ms), std::nullopt) << "a refresh that left the view as it was";

    supplies.Set(true, 41);
    run.Signal(SIGUSR1);
    json::Object charging = run.NextObject();
    EXPECT_EQ(Text(charging, "class"), "charging");
    EXPECT_EQ(Percentage(charging), 41);
    EXPECT_TRUE(Text(charging, "text").starts_with("\xE2\x9A\xA1 ")) << Text(charging, "text");
    EXPECT_NE(Text(charging, "tooltip").find(" charging  level : 41%"), std::string::npos) << Text(charging, "tooltip");

    // A bar restarted: the program notices the closed pipe at once and ends.
    run.CloseOutput();
    EXPECT_EQ(run.Ended(2s), 0) << run.Errors();
    EXPECT_EQ(run.Errors(), "");
    EXPECT_FALSE(fs::exists(work_ / "pellworth")) << "a status run is a device of its own";
}

TEST_F(StatusBarTest, OnAFastClockEachTickThatChangesTheViewGivesALine)
{
    SupplyFolder supplies(supplies_);
    // A minute every 10 ms.
    StatusRun run(work_, Options({"--device-speed", "6000"}));
    json::Object previous = run.NextObject();
    for (int i = 0; i < 5; i++) {
        json::Object next = run.NextObject();
        EXPECT_NE(Text(next, "tooltip"), Text(previous, "tooltip")) << "line " << i + 2 << " repeats the view";
        previous = next;
    }
    supplies.Set(false, 12);
    bool seen = false;
    for (int i = 0; i < 50 && !seen; i++)
        seen = Percentage(run.NextObject()) == 12;
    EXPECT_TRUE(seen) << "the new reading reached a line";
    run.CloseOutput();
    EXPECT_EQ(run.Ended(2s), 0) << run.Errors();
}

TEST_F(StatusBarTest, StopSignalsEndInOrderEvenWithARefreshBehindThemAndThePlainFormatIsTheShortText)
{
    SupplyFolder supplies(supplies_);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        StatusRun run(work_, Options({"--device-status-format", "plain"}));
        EXPECT_EQ(run.NextLine(), "16h:15m") << "signal " << signal;
        run.Signal(signal);
        // A refresh asked for while the program closes is no kill.
        run.Signal(SIGUSR1);
        EXPECT_EQ(run.Ended(2s), 0) << "signal " << signal << ": " << run.Errors();
        EXPECT_EQ(run.Errors(), "") << "signal " << signal;
    }
}

}  // namespace

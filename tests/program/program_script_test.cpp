// The whole program, run as a user's device runs it: build/pellworth, mostly
// in script mode, as separate processes, each test with a runtime folder of
// its own so that copies of other tests never see each other.
#include "device.h"
#include "host/base/time_source.h"
#include "host/options/device_options.h"
#include "host/resources/module.h"
#include "host/resources/program_image.h"
#include "host/run/device_start.h"
#include "host/run/program_run.h"
#include "host/script/device_script.h"
#include "host/script/script_file.h"
#include "host/script/script_run.h"
#include "support/descriptor_limit.h"
#include "support/held_back.h"
#include "support/held_process.h"
#include "support/moved_time.h"
#include "support/process_idle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Finished {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// A started copy of the program, its output collected in files. Standard
// input is /dev/null unless `input` names another file.
class Copy {
public:
    // A script run: the script is written to a file of its own.
    Copy(const fs::path& runtime, const std::string& script, std::vector<std::string> options = {})
        : base_(NextBase(runtime))
    {
        std::ofstream(base_.string() + ".script") << script;
        std::vector<std::string> arguments{"--device-script", base_.string() + ".script"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        Start(runtime, arguments, "/dev/null");
    }

    // Any run: the arguments as given, standard input from `input`.
    // `childSetUp` runs in the new process just before the program starts,
    // its output already sent to the files (to send it elsewhere instead).
    static std::unique_ptr<Copy> Run(const fs::path& runtime, const std::vector<std::string>& arguments,
                                     const std::string& input = "/dev/null",
                                     const std::function<void()>& childSetUp = {})
    {
        auto copy = std::unique_ptr<Copy>(new Copy(NextBase(runtime)));
        copy->Start(runtime, arguments, input, childSetUp);
        return copy;
    }

    // A script run of the host device in a process forked from the test's,
    // rather than the program's executable: the same code, with `time` in
    // the host's time seam, so that the test says when a limit has passed.
    static std::unique_ptr<Copy> Fork(const fs::path& runtime, const std::vector<std::string>& arguments,
                                      host::TimeSource& time)
    {
        auto copy = std::unique_ptr<Copy>(new Copy(NextBase(runtime)));
        copy->Start(runtime, arguments, "/dev/null", {}, &time);
        return copy;
    }

    // A script written to a file of the runtime folder, for Run.
    static fs::path ScriptFile(const fs::path& runtime, const std::string& name, const std::string& script)
    {
        fs::path file = runtime / (name + ".script");
        std::ofstream(file) << script;
        return file;
    }

    ~Copy()
    {
        if (pid_ > 0 && !finished_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    pid_t Pid() const { return pid_; }
    // Never once the copy is reaped: its process id may be another's by then.
    void Signal(int signal)
    {
        if (!finished_)
            kill(pid_, signal);
    }
    // Not ended yet (a stopped copy runs too).
    bool Running() const
    {
        siginfo_t info{};
        return !finished_ && waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == 0;
    }

    Finished Wait()
    {
        int status = 0;
        waitpid(pid_, &status, 0);
        finished_ = true;
        Finished result;
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.out = ReadFile(base_.string() + ".out");
        result.err = ReadFile(base_.string() + ".err");
        return result;
    }

    // The copy's end, if it comes within `limit` of its own time (the time
    // the machine held it back from a processor is added); otherwise it is
    // killed and nothing is returned.
    std::optional<Finished> WaitWithin(std::chrono::milliseconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit - support::HeldBack(pid_);
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= deadline + support::HeldBack(pid_)) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                finished_ = true;
                return std::nullopt;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        finished_ = true;
        Finished result;
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.out = ReadFile(base_.string() + ".out");
        result.err = ReadFile(base_.string() + ".err");
        return result;
    }

    // Waits (at most a minute) until the copy has printed something on
    // standard output, or on standard error.
    bool WaitForOutput() const { return WaitForFile(".out"); }
    bool WaitForError() const { return WaitForFile(".err"); }
    // Waits (at most a minute more) until the copy that has reported sleeps
    // in its kernel wait: the script's next line, a long `sleep`, has begun,
    // so a stop from now on ends it there rather than before that line.
    bool WaitForItsSleep() const
    {
        if (!WaitForOutput())
            return false;
        for (int i = 0; i < 3000; i++) {
            if (ReadFile("/proc/" + std::to_string(pid_) + "/wchan").find("poll") != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

private:
    explicit Copy(fs::path base) : base_(std::move(base)) {}

    // What the program's start-up does for a script run, in this process.
    [[noreturn]] static void RunHostHere(const std::vector<std::string>& arguments, host::TimeSource& time)
    {
        host::PrepareProcess();
        host::UseTime(&time);
        std::vector<std::string> args{"pellworth"};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        const auto options = host::ParseDeviceOptions(static_cast<int>(args.size()), argv.data());
        if (!options || !options->scriptPath)
            _exit(125);
        const auto module = host::LoadModule(host::ProgramImage());
        if (!module)
            _exit(125);
        const host::Program program{*module, &WinMain};
        const int status = host::RunScript(program, *options);
        std::fflush(nullptr);
        _exit(status);
    }

    static fs::path NextBase(const fs::path& runtime)
    {
        static int serial = 0;
        return runtime / ("copy" + std::to_string(serial++));
    }

    void Start(const fs::path& runtime, const std::vector<std::string>& arguments, const std::string& input,
               const std::function<void()>& childSetUp = {}, host::TimeSource* time = nullptr)
    {
        std::fflush(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            // A copy whose output cannot be collected ends at once, with a
            // status that no run of the program gives.
            if (!freopen((base_.string() + ".out").c_str(), "w", stdout) ||
                !freopen((base_.string() + ".err").c_str(), "w", stderr) || !freopen(input.c_str(), "r", stdin))
                _exit(126);
            if (childSetUp)
                childSetUp();
            if (time)
                RunHostHere(arguments, *time);
            std::vector<std::string> args{PELLWORTH_PROGRAM};
            args.insert(args.end(), arguments.begin(), arguments.end());
            std::vector<char*> argv;
            for (std::string& arg : args)
                argv.push_back(arg.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }

    // The bound is only met when the copy never prints: generous, so that a
    // start on a loaded machine is never taken for one that failed.
    bool WaitForFile(const std::string& extension) const
    {
        for (int i = 0; i < 3000; i++) {
            if (!ReadFile(base_.string() + extension).empty())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    fs::path base_;
    pid_t pid_ = -1;
    bool finished_ = false;
};

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = testing::TempDir() + "pellworth-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        runtime_ = pattern;
    }
    void TearDown() override { fs::remove_all(runtime_); }

    Finished Play(const std::string& script, std::vector<std::string> options = {})
    {
        Copy copy(runtime_, script, std::move(options));
        return copy.Wait();
    }

    fs::path runtime_;
};

const std::string kNote = R"( \r\nthe longer i run, the better this guess gets")";

TEST_F(ProgramTest, TheFirstRefreshRunsAtMinuteZero)
{
    Finished run = Play("power 0 40\nshow\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              R"(" battery level : 40%\r\n start level : 0%\r\n time running: 0h:0m\r\n time left: 16h:15m\r\n)" + kNote +
                  "\n");
    EXPECT_EQ(run.err, "");
}

TEST_F(ProgramTest, TicksAddMinutesAndRefreshTheReportButTheRefreshKeyAddsNone)
{
    Finished run = Play("power 0 40\npress left\nshow\nwait 2\nshow\npress left\nshow\n");
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream lines(run.out);
    std::string afterPress, afterWait, afterSecondPress;
    std::getline(lines, afterPress);
    std::getline(lines, afterWait);
    std::getline(lines, afterSecondPress);
    EXPECT_NE(afterPress.find("time running: 0h:0m"), std::string::npos) << afterPress;
    EXPECT_NE(afterWait.find("time running: 0h:2m"), std::string::npos) << afterWait;
    EXPECT_NE(afterSecondPress.find("time running: 0h:2m"), std::string::npos) << afterSecondPress;
}

TEST_F(ProgramTest, AFullBatteryKeepsTheReportWhileTicksStillCount)
{
    Finished run = Play("power 1 100\nshow\nwait 3\nshow\npower 0 50\nwait 1\nshow\n");
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream lines(run.out);
    std::string first, whileFull, afterwards;
    std::getline(lines, first);
    std::getline(lines, whileFull);
    std::getline(lines, afterwards);
    EXPECT_EQ(first, R"("")") << "no report is written at 100 percent";
    EXPECT_EQ(whileFull, R"("")");
    EXPECT_NE(afterwards.find("time running: 0h:4m"), std::string::npos) << afterwards;
    EXPECT_EQ(afterwards.find("charging"), std::string::npos) << "refreshes at 100 counted nothing";
}

TEST_F(ProgramTest, OneReadingThatCannotBeToldLeavesTheHighestLevelAsItWas)
{
    Finished run = Play("power 0 50\nwait 10\nshow\npower 0 255\nwait 1\nshow\npower 0 49\nwait 1\nshow\n");
    ASSERT_EQ(run.status, 0) << run.err;
    // (10 + 1250) / 50 = 25, x 49; then the unknown reading is reported as it
    // comes, (11 + 1250) / -155 = -8, x 254; then (12 + 1250) / 51 = 24, x 48.
    EXPECT_EQ(run.out,
              R"(" battery level : 50%\r\n start level : 50%\r\n time running: 0h:10m\r\n time left: 20h:25m\r\n)" +
                  kNote + "\n" +
                  R"(" battery level : 255%\r\n start level : 50%\r\n time running: 0h:11m\r\n time left: -33h:-52m\r\n)" +
                  kNote + "\n" +
                  R"(" battery level : 49%\r\n start level : 50%\r\n time running: 0h:12m\r\n time left: 19h:12m\r\n)" +
                  kNote + "\n");
}

TEST_F(ProgramTest, TheRightKeyDoesNothing)
{
    Finished run = Play("power 0 40\nshow\npress right\nshow\n");
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream lines(run.out);
    std::string before, after;
    std::getline(lines, before);
    std::getline(lines, after);
    EXPECT_EQ(before, after);
}

TEST_F(ProgramTest, TypingGoesIntoTheViewAndTheNextRefreshReplacesIt)
{
    Finished run = Play("power 0 40\nkey home\ntype hello \nshow\npress left\nshow\n");
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream lines(run.out);
    std::string typed, refreshed;
    std::getline(lines, typed);
    std::getline(lines, refreshed);
    // The closing note wraps after "better "; Home takes the caret to the start
    // of that last row.
    EXPECT_NE(typed.find("the better hello this guess gets"), std::string::npos) << typed;
    EXPECT_EQ(refreshed.find("hello"), std::string::npos) << refreshed;
}

TEST_F(ProgramTest, ACreationFailureShowsTheErrorBoxAndClosesInOrder)
{
    for (const char* failure : {"fail softkeys", "fail view"}) {
        Finished run = Play(std::string("power 0 40\n") + failure + "\nwait 1\nshow\n");
        EXPECT_EQ(run.status, 0) << failure << ": " << run.err;
        EXPECT_EQ(run.out,
                  "message-box: {\"caption\":\"Pellworth cannot start\",\"text\":\"The soft keys or the report view "
                  "could not be created, so Pellworth will close.\",\"icon\":\"error\"}\n")
            << failure;
        EXPECT_NE(run.err.find("line 3"), std::string::npos) << failure << ": the unplayed rest is reported: " << run.err;
    }
}

TEST_F(ProgramTest, AStartWithoutItsClassOrItsWindowEndsAtOnceWithNoMessageAndStatusZero)
{
    struct Case {
        const char* failure;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"fail class\n", {}},
        {"fail window\n", {}},
        {"", {"--device-fail", "class"}},
        {"", {"--device-fail=window"}},
    };
    for (const Case& c : cases) {
        const std::string context = c.failure + testing::PrintToString(c.options);
        Finished run = Play(std::string("power 0 40\n") + c.failure + "show\n", c.options);
        EXPECT_EQ(run.status, 0) << context << ": " << run.err;
        EXPECT_EQ(run.out, "") << context << ": no box, no report";
        EXPECT_EQ(run.err, "pellworth: device: the program ended before line " + std::string(c.failure[0] ? "3" : "2") +
                               " of the script; the rest was not played\n")
            << context;
    }
}

std::string HandOverLine(pid_t running, const std::string& rest)
{
    return "pellworth: device: brought the running copy (process " + std::to_string(running) + ") to the front; " +
           rest + "\n";
}

TEST_F(ProgramTest, ASecondCopyInTheSameRegistryBringsTheFirstToTheFrontAndSaysSo)
{
    const std::string registry = (runtime_ / "shared-registry").string();
    // Runs until the test stops it: its sleep only bounds a failed test.
    Copy first(runtime_, "power 0 40\nshow\nsleep 300\nshow\n", {"--device-registry", registry});
    ASSERT_TRUE(first.WaitForOutput());

    Copy second(runtime_, "power 0 10\nshow\n", {"--device-registry", registry});
    Finished secondRun = second.Wait();
    EXPECT_EQ(secondRun.status, 0);
    EXPECT_EQ(secondRun.out, "") << "the second copy created no window";
    EXPECT_EQ(secondRun.err, HandOverLine(first.Pid(), "the rest of the script was not played"));

    // A start on the real clock hands over in the same way, in its own words.
    auto unseen = Copy::Run(runtime_, {"--device-registry", registry});
    Finished unseenRun = unseen->Wait();
    EXPECT_EQ(unseenRun.status, 0);
    EXPECT_EQ(unseenRun.err, HandOverLine(first.Pid(), "this start ends here"));

    first.Signal(SIGTERM);
    Finished firstRun = first.Wait();
    EXPECT_EQ(firstRun.status, 0) << firstRun.err;
    // Still in its sleep when stopped, after one report of its own reading.
    EXPECT_EQ(std::ranges::count(firstRun.out, '\n'), 1) << firstRun.out;
    EXPECT_NE(firstRun.out.find("level : 40%"), std::string::npos) << firstRun.out;
    EXPECT_NE(firstRun.err.find("line 4"), std::string::npos) << firstRun.err;
    EXPECT_TRUE(fs::is_empty(registry)) << "every copy took its entries with it";
}

// The user's own copy (here one running unseen, as a terminal copy would be
// seen) neither takes over a script run nor is blocked by one; the script
// run leaves nothing on disk.
TEST_F(ProgramTest, AScriptRunIsADeviceOfItsOwnBesideTheUsersCopy)
{
    auto users = Copy::Run(runtime_, {"--device-power", "simulated"});
    ASSERT_TRUE(users->WaitForError()) << "the unseen copy says so once it runs";
    ASSERT_TRUE(fs::exists(runtime_ / "pellworth")) << "the user's copy publishes in the user's registry";

    Finished script = Play("power 0 40\nshow\n");
    EXPECT_EQ(script.status, 0) << script.err;
    EXPECT_NE(script.out.find("level : 40%"), std::string::npos) << script.out;
    EXPECT_EQ(script.err, "");

    auto second = Copy::Run(runtime_, {"--device-power", "simulated"});
    Finished secondRun = second->Wait();
    EXPECT_EQ(secondRun.err, HandOverLine(users->Pid(), "this start ends here"))
        << "the user's copy is still the one that runs";

    users->Signal(SIGTERM);
    Finished usersRun = users->Wait();
    EXPECT_EQ(usersRun.status, 0);
    EXPECT_EQ(usersRun.err, "pellworth: device: no terminal and no script, so the program runs unseen (process " +
                                std::to_string(users->Pid()) +
                                ") until it is stopped; run it in a terminal to see it, play a script with "
                                "--device-script FILE, or print lines for a status bar with --device-status\n");
    EXPECT_TRUE(fs::is_empty(runtime_ / "pellworth"));
}

TEST_F(ProgramTest, AScriptPlaysFromAFileAPipeOrAProcessSubstitution)
{
    const fs::path file = runtime_ / "from-file.script";
    std::ofstream(file) << "power 0 40\nshow\n";
    // As editors on Windows save it: a byte-order mark first, CR LF lines.
    const fs::path marked = runtime_ / "byte-order-mark.script";
    std::ofstream(marked) << "\xEF\xBB\xBFpower 0 40\r\nshow\r\n";
    const std::string program = PELLWORTH_PROGRAM;
    for (const std::string& command :
         {"'" + program + "' --device-script '" + file.string() + "'",
          "'" + program + "' --device-script '" + marked.string() + "'",
          "printf 'power 0 40\\nshow\\n' | '" + program + "' --device-script -",
          "'" + program + "' --device-script - < '" + file.string() + "'",
          "'" + program + "' --device-script <(printf 'power 0 40\\nshow\\n')"}) {
        const std::string out = (runtime_ / "bash.out").string();
        const int status = std::system(("bash -c \"" + command + "\" > '" + out + "' 2>&1").c_str());
        EXPECT_EQ(status, 0) << command << ":\n" << ReadFile(out);
        EXPECT_NE(ReadFile(out).find("level : 40%"), std::string::npos) << command << ":\n" << ReadFile(out);
    }
}

// The most a script may hold, in the densest lines of each kind, costs the
// run a few bytes of memory for each of its bytes: its events are small and
// given their room once. Taken as the copy's peak (VmHWM) once it sleeps at
// the script's end, beside a one-line script's.
TEST_F(ProgramTest, TheLargestScriptCostsAFewBytesOfMemoryForEachOfItsBytes)
{
#if defined(PELLWORTH_PROGRAM_EMULATED)
    GTEST_SKIP() << "the peak /proc shows is the emulator's";
#elif defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's shadow and quarantine outweigh the script";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "AddressSanitizer's shadow and quarantine outweigh the script";
#endif
#endif
    const std::string end = "sleep 60\n";
    const auto peakKb = [&](const std::string& what, const std::string& script) -> long {
        const fs::path file = Copy::ScriptFile(runtime_, "peak", script);
        auto copy = Copy::Run(runtime_, {"--device-script", file.string()}, "/dev/null", [] {
            // Its reports are not what is measured.
            const int nowhere = open("/dev/null", O_WRONLY);
            if (nowhere < 0 || dup2(nowhere, STDOUT_FILENO) < 0)
                _exit(126);
        });
        const std::string status = "/proc/" + std::to_string(copy->Pid()) + "/status";
        bool asleep = false;
        for (int i = 0; i < 3000 && !asleep && copy->Running(); i++) {
            asleep = ReadFile("/proc/" + std::to_string(copy->Pid()) + "/wchan").find("poll") != std::string::npos;
            if (!asleep)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const std::string held = ReadFile(status);
        copy->Signal(SIGTERM);
        const Finished run = copy->Wait();
        EXPECT_TRUE(asleep) << what << ": the copy never reached its sleep: " << run.err;
        EXPECT_EQ(run.status, 0) << what << ": " << run.err;
        const std::size_t at = held.find("VmHWM:");
        return at == std::string::npos ? -1 : std::atol(held.c_str() + at + 6);
    };

    const long oneLine = peakKb("a one-line script", "show\n" + end);
    ASSERT_GT(oneLine, 0);
    const struct {
        const char* what;
        std::string line;
    } cases[] = {
        {"show lines", "show\n"},
        {"wait lines", "wait 1\n"},
        {"key lines", "key up\n"},
        {"type lines", "type ab\n"},
        {"type lines at their longest", "type " + std::string(host::kMaxScriptLineBytes - 5, 'x') + "\n"},
    };
    for (const auto& c : cases) {
        std::string script;
        while (script.size() + c.line.size() + end.size() <= host::kMaxScriptBytes)
            script += c.line;
        script += end;
        const long extraKb = peakKb(c.what, script) - oneLine;
        // 24 bytes an event of five-byte lines is five bytes a byte, and
        // the script's bytes are held while they are read.
        EXPECT_LE(extraKb, 8 * 1024) << c.what << ": " << extraKb << " KiB more than a one-line script, for "
                                     << script.size() / 1024 << " KiB of script";
    }
}

TEST_F(ProgramTest, AKilledCopyDoesNotStopTheNextStart)
{
    const std::vector<std::string> registry{"--device-registry", (runtime_ / "shared-registry").string()};
    {
        Copy killed(runtime_, "show\nsleep 30\n", registry);
        ASSERT_TRUE(killed.WaitForOutput());
        killed.Signal(SIGKILL);
        EXPECT_EQ(killed.Wait().status, 128 + SIGKILL);
    }
    Finished run = Play("power 0 40\nshow\n", registry);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("level : 40%"), std::string::npos) << run.out;
}

TEST_F(ProgramTest, AStopSignalClosesTheWindowAndTheProgramEndsWithZero)
{
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGPWR}) {
        // The first show tells that the script is playing; the signal comes
        // during the sleep.
        Copy copy(runtime_, "show\nsleep 30\nshow\n");
        ASSERT_TRUE(copy.WaitForItsSleep());
        copy.Signal(signal);
        Finished run = copy.Wait();
        EXPECT_EQ(run.status, 0) << "signal " << signal << ": " << run.err;
        EXPECT_NE(run.err.find("line 3"), std::string::npos) << run.err;
    }
}

// A signal no run takes, whose default would end the process where it
// stands, stops the run as a stop signal does (the script's end told, the
// rest not played), and then ends it by that signal, for its sender to see.
TEST_F(ProgramTest, ASignalNoRunTakesEndsTheRunInOrderThenByItself)
{
    for (int signal : {SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO, SIGXCPU, SIGXFSZ, SIGSTKFLT}) {
        Copy copy(runtime_, "show\nsleep 30\nshow\n");
        ASSERT_TRUE(copy.WaitForOutput());
        copy.Signal(signal);
        Finished run = copy.Wait();
        EXPECT_EQ(run.status, 128 + signal) << "signal " << signal << ": " << run.err;
        EXPECT_NE(run.err.find("line 3"), std::string::npos) << "signal " << signal << ": " << run.err;
    }
}

TEST_F(ProgramTest, BadScriptsAndOptionsAreRefusedBeforeAnythingRuns)
{
    struct Case {
        std::string script;
        std::vector<std::string> options;
        std::string error;
    };
    for (const Case& c : std::vector<Case>{{"show\nfrobnicate\n", {}, "line 2"},
                                           {"power 0 256\n", {}, "line 1"},
                                           {"show\nfail view\n", {}, "line 2"},
                                           {"wait -1\n", {}, "line 1"},
                                           {"show\n", {"--frobnicate"}, "--frobnicate"},
                                           {"show\n", {"--device-speed", "0"}, "--device-speed"}}) {
        Finished run = Play(c.script, c.options);
        EXPECT_EQ(run.status, 2) << c.script;
        EXPECT_EQ(run.out, "") << c.script << ": nothing was played";
        EXPECT_NE(run.err.find(c.error), std::string::npos) << c.script << ": " << run.err;
    }
}

// Starts that cannot go ahead: each is named on standard error in one
// message, ends with status 2, and plays nothing.
TEST_F(ProgramTest, EveryBadStartIsNamedAndEndsWithStatusTwo)
{
    const fs::path folder = runtime_ / "a-folder";
    fs::create_directory(folder);
    const fs::path file = runtime_ / "a-file";
    std::ofstream(file) << "show\n";
    // Named with the escape that turns on reverse video, were it sent on.
    const fs::path escaped = runtime_ / "a\x1b[7mfile";
    std::ofstream(escaped) << "show\n";
    const fs::path locked = runtime_ / "locked.script";
    std::ofstream(locked) << "show\n";
    fs::permissions(locked, fs::perms::none);
    const std::string tryHelp = "Try 'pellworth --help'.\n";
    const std::string speed = "pellworth: --device-speed needs a number from 1 to 100000\n" + tryHelp;
    // A comment and blank lines, each good, one byte more than a script may hold.
    const fs::path huge = runtime_ / "huge.script";
    std::ofstream(huge) << "#" << std::string(1 << 20, '\n');

    struct Case {
        std::string what;
        std::vector<std::string> arguments;
        std::string input;  // standard input
        std::string error;  // all of standard error
    };
    std::vector<Case> cases{
        {"a folder as the script", {"--device-script", folder.string()}, "/dev/null",
         "pellworth: cannot read the device script " + folder.string() + ": Is a directory\n"},
        {"no such script", {"--device-script", (runtime_ / "missing").string()}, "/dev/null",
         "pellworth: cannot read the device script " + (runtime_ / "missing").string() +
             ": No such file or directory\n"},
        {"a path through a file", {"--device-script", file.string() + "/x"}, "/dev/null",
         "pellworth: cannot read the device script " + file.string() + "/x: Not a directory\n"},
        {"a read error once the file is open", {"--device-script", "/proc/self/mem"}, "/dev/null",
         "pellworth: cannot read the device script /proc/self/mem: Input/output error\n"},
        {"standard input from a folder", {"--device-script", "-"}, folder.string(),
         "pellworth: cannot read the device script from standard input: Is a directory\n"},
        {"a bad line on standard input", {"--device-script", "-"}, file.string() + ".bad",
         "pellworth: device script from standard input: line 1: \"frobnicate\" is not an event (power, fail, wait, press, "
         "type, key, sleep, show, close)\n"},
        {"the script given twice", {"--device-script", file.string(), "--device-script", file.string()}, "/dev/null",
         "pellworth: --device-script is given twice; a run plays one script\n" + tryHelp},
        {"a speed of 0", {"--device-script", file.string(), "--device-speed", "0"}, "/dev/null", speed},
        {"a speed above the limit", {"--device-script", file.string(), "--device-speed=100001"}, "/dev/null", speed},
        {"a file as the registry", {"--device-script", file.string(), "--device-registry", file.string()},
         "/dev/null", "pellworth: --device-registry: copies registry " + file.string() + ": is not a folder\n"},
        {"a registry named with an escape", {"--device-script", file.string(), "--device-registry", escaped.string()},
         "/dev/null",
         "pellworth: --device-registry: copies registry \"" + runtime_.string() + "/a\\x1b[7mfile\": is not a folder\n"},
        {"a status run with a script", {"--device-status", "--device-script", file.string()}, "/dev/null",
         "pellworth: --device-status and --device-script cannot be used together\n" + tryHelp},
        {"an unknown status format", {"--device-status", "--device-status-format=xml"}, "/dev/null",
         "pellworth: --device-status-format needs json, plain or i3blocks\n" + tryHelp},
        {"an unknown option", {"--device-script", file.string(), "--frobnicate"}, "/dev/null",
         "pellworth: unknown option --frobnicate\n" + tryHelp},
        {"a script given without its option", {file.string()}, "/dev/null",
         "pellworth: unexpected argument " + file.string() + " (did you mean --device-script " + file.string() +
             "?)\n" + tryHelp},
        {"a script without end", {"--device-script", "/dev/zero"}, "/dev/null",
         "pellworth: the device script /dev/zero holds more than 1048576 bytes (1 MiB), the most a script may hold\n"},
        {"a script one byte over the limit", {"--device-script", huge.string()}, "/dev/null",
         "pellworth: the device script " + huge.string() +
             " holds more than 1048576 bytes (1 MiB), the most a script may hold\n"},
        {"standard input without end", {"--device-script", "-"}, "/dev/zero",
         "pellworth: the device script from standard input holds more than 1048576 bytes (1 MiB), the most a script "
         "may hold\n"},
    };
    std::ofstream(file.string() + ".bad") << "frobnicate\n";
    // Permissions do not stop root, who reads every file.
    if (geteuid() != 0)
        cases.push_back({"a script without read permission", {"--device-script", locked.string()}, "/dev/null",
                         "pellworth: cannot read the device script " + locked.string() + ": Permission denied\n"});

    for (const Case& c : cases) {
        auto copy = Copy::Run(runtime_, c.arguments, c.input);
        Finished run = copy->Wait();
        EXPECT_EQ(run.status, 2) << c.what << ": " << run.err;
        EXPECT_EQ(run.out, "") << c.what << ": nothing was played";
        EXPECT_EQ(run.err, c.error) << c.what;
    }
}

TEST_F(ProgramTest, VersionAndHelpAnswerAndEndWithZero)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string outStart;
    };
    for (const Case& c : {Case{{"--version"}, "pellworth " PELLWORTH_VERSION "\n"},
                          Case{{"-V"}, "pellworth " PELLWORTH_VERSION "\n"}, Case{{"-h"}, "usage: pellworth"},
                          Case{{"--help"}, "usage: pellworth"}}) {
        auto copy = Copy::Run(runtime_, c.arguments);
        Finished run = copy->Wait();
        EXPECT_EQ(run.status, 0) << c.arguments[0] << ": " << run.err;
        EXPECT_TRUE(run.out.starts_with(c.outStart)) << c.arguments[0] << ": " << run.out;
        EXPECT_EQ(run.err, "") << c.arguments[0];
    }
}

// The outputs a copy's standard output may be sent to that take nothing,
// with the reason the program gives for each.
struct UnwritableOutput {
    const char* name;
    std::function<void()> sendOutput;  // where the copy's standard output goes
    const char* reason;
};

const std::vector<UnwritableOutput>& UnwritableOutputs()
{
    static const std::vector<UnwritableOutput> outputs{
        {"a full disk",
         [] {
             int full = open("/dev/full", O_WRONLY);
             if (full < 0 || dup2(full, STDOUT_FILENO) < 0)
                 _exit(126);
         },
         "No space left on device"},
        {"a closed standard output", [] { close(STDOUT_FILENO); }, "Bad file descriptor"},
        {"a pipe nobody reads",
         [] {
             int ends[2];
             if (pipe(ends) != 0 || dup2(ends[1], STDOUT_FILENO) < 0)
                 _exit(126);
             close(ends[0]);
         },
         "Broken pipe"},
    };
    return outputs;
}

// Where standard output cannot take the text of --help or --version, the
// program says so and ends with 3, never 0 as if the text had been printed.
TEST_F(ProgramTest, VersionAndHelpThatCannotBeWrittenEndWithStatus3)
{
    for (const char* option : {"--help", "-h", "--version"}) {
        for (const UnwritableOutput& c : UnwritableOutputs()) {
            auto copy = Copy::Run(runtime_, {option}, "/dev/null", c.sendOutput);
            Finished run = copy->Wait();
            EXPECT_EQ(run.status, 3) << option << " to " << c.name;
            EXPECT_EQ(run.err, std::string("pellworth: standard output cannot be written (") + c.reason + ")\n")
                << option << " to " << c.name;
        }
    }
}

// The scripts in examples/, which the docs and scripts/run point newcomers
// to, each play to their end: every "show" is printed, a failed start shows
// its error box, nothing is complained of, and the program ends with 0.
TEST_F(ProgramTest, EveryExampleScriptRunsToItsEnd)
{
    std::vector<fs::path> examples;
    for (const fs::directory_entry& entry : fs::directory_iterator(PELLWORTH_EXAMPLES))
        if (entry.path().extension() == ".script")
            examples.push_back(entry.path());
    std::sort(examples.begin(), examples.end());
    for (const char* named : {"first-hour.script", "charging-to-full.script", "failed-start.script"})
        EXPECT_NE(std::find(examples.begin(), examples.end(), fs::path(PELLWORTH_EXAMPLES) / named), examples.end())
            << named << " is named in docs/device-scripts.md but missing from examples/";

    for (const fs::path& example : examples) {
        const std::string script = ReadFile(example);
        int shows = 0, failures = 0;
        std::istringstream lines(script);
        for (std::string line; std::getline(lines, line);) {
            shows += line == "show";
            failures += line.starts_with("fail ");
        }
        const Finished run = Play(script);
        int reports = 0, boxes = 0;
        std::istringstream printed(run.out);
        for (std::string line; std::getline(printed, line);) {
            reports += line.starts_with("\"");
            boxes += line.starts_with("message-box: ");
        }
        const std::string name = example.filename().string();
        EXPECT_EQ(run.status, 0) << name << ": " << run.err;
        EXPECT_EQ(run.err, "") << name;
        EXPECT_EQ(reports, shows) << name << " printed:\n" << run.out;
        EXPECT_EQ(boxes, failures > 0 ? 1 : 0) << name << " printed:\n" << run.out;
    }
}

// ---------------------------------------------------------------------------
// Output that cannot be written, and stop signals at start

std::string RegistryEntries(const fs::path& folder)
{
    std::string names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
        names += entry.path().filename().string() + " ";
    return names;
}

TEST_F(ProgramTest, OutputThatCannotBeWrittenEndsTheRunInOrderWithStatus3)
{
    const fs::path registry = runtime_ / "copies";
    const fs::path script = Copy::ScriptFile(runtime_, "two-reports", "power 0 40\nshow\nwait 1\nshow\n");
    for (const UnwritableOutput& c : UnwritableOutputs()) {
        auto copy = Copy::Run(runtime_, {"--device-script", script.string(), "--device-registry", registry.string()},
                              "/dev/null", c.sendOutput);
        Finished run = copy->Wait();
        EXPECT_EQ(run.status, 3) << c.name << ": " << run.err;
        EXPECT_EQ(run.err,
                  std::string("pellworth: device: standard output cannot be written (") + c.reason +
                      "); the run was ended before line 3 of the script\n")
            << c.name;
        const std::string left = RegistryEntries(registry);
        EXPECT_EQ(left.substr(0, 500), "") << c.name << ": the registry is left clean";
    }
}

// The signals a running process holds, from /proc.
std::optional<uint64_t> BlockedSignals(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("SigBlk:"))
            return std::stoull(line.substr(7), nullptr, 16);
    return std::nullopt;
}

TEST_F(ProgramTest, AStopSignalAsSoonAsTheProgramHoldsItEndsTheRunWithZero)
{
    // The first thing the program does is hold the stop signals; a SIGTERM
    // from then on waits for the kernel wait, however early it comes.
#ifdef PELLWORTH_PROGRAM_EMULATED
    GTEST_SKIP() << "under an emulator, /proc shows the emulator's executable and signal mask, not the program's";
#endif
    const uint64_t term = uint64_t{1} << (SIGTERM - 1);
    const fs::path program = fs::canonical(PELLWORTH_PROGRAM);
    for (int round = 0; round < 25; round++) {
        Copy copy(runtime_, "power 0 40\nsleep 30\nshow\n");
        bool held = false;
        for (int i = 0; i < 20000 && !held; i++) {
            std::error_code error;
            held = fs::read_symlink("/proc/" + std::to_string(copy.Pid()) + "/exe", error) == program &&
                   (BlockedSignals(copy.Pid()).value_or(0) & term) != 0;
        }
        ASSERT_TRUE(held) << "round " << round << ": the program never held SIGTERM";
        copy.Signal(SIGTERM);
        Finished run = copy.Wait();
        EXPECT_EQ(run.status, 0) << "round " << round << ": " << run.err;
        EXPECT_EQ(run.out, "") << "round " << round << ": nothing after the signal was played";
    }
}

// ---------------------------------------------------------------------------
// Starts at the same moment, and a registry crowded with dead copies' files

// The pid of a child that has ended, left to be reaped by its Copy.
pid_t NextToEnd()
{
    siginfo_t info{};
    while (waitid(P_ALL, 0, &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    return info.si_pid;
}

TEST_F(ProgramTest, OfTwentyCopiesStartedAtOnceExactlyOneRuns)
{
    constexpr int kCopies = 20;
    // The copy that runs stays until the test stops it, once every other has
    // ended, however slowly they start; its sleep only bounds a failed round.
    const fs::path script = Copy::ScriptFile(runtime_, "long-run", "power 0 40\nshow\nsleep 300\n");
    for (int round = 0; round < 3; round++) {
        const std::string registry = (runtime_ / ("registry" + std::to_string(round))).string();
        // Every copy waits at the start line until the pipe closes, then
        // all of them start at once.
        int startLine[2];
        ASSERT_EQ(pipe(startLine), 0);
        std::vector<std::unique_ptr<Copy>> copies;
        for (int i = 0; i < kCopies; i++)
            copies.push_back(Copy::Run(runtime_, {"--device-script", script.string(), "--device-registry", registry},
                                       "/dev/null", [&] {
                                           close(startLine[1]);
                                           char byte;
                                           while (read(startLine[0], &byte, 1) < 0 && errno == EINTR) {
                                           }
                                           close(startLine[0]);
                                       }));
        close(startLine[0]);
        close(startLine[1]);

        std::vector<Finished> runs;
        const auto finish = [&](Copy& copy) { runs.push_back(copy.Wait()); };
        std::vector<Copy*> left;
        for (auto& copy : copies)
            left.push_back(copy.get());
        // Those that hand over end by themselves; the one that runs does not.
        while (left.size() > 1) {
            const pid_t ended = NextToEnd();
            const auto it = std::ranges::find_if(left, [&](Copy* copy) { return copy->Pid() == ended; });
            ASSERT_NE(it, left.end()) << "round " << round << ": process " << ended << " is none of the copies";
            finish(**it);
            left.erase(it);
        }
        left.front()->Signal(SIGTERM);
        finish(*left.front());

        int running = 0, handedOver = 0;
        std::string unexpected;
        for (const Finished& run : runs) {
            if (run.status == 0 && run.out.find("level : 40%") != std::string::npos && run.err.empty())
                running++;
            else if (run.status == 0 && run.out.empty() && run.err.find("brought the running copy") != std::string::npos)
                handedOver++;
            else
                unexpected += "status " + std::to_string(run.status) + ", out " + run.out + ", err " + run.err + "\n";
        }
        EXPECT_EQ(running, 1) << "round " << round << ": " << handedOver << " handed over\n" << unexpected;
        EXPECT_EQ(handedOver, kCopies - 1) << "round " << round << "\n" << unexpected;
        EXPECT_TRUE(fs::is_empty(registry)) << "round " << round << ": " << RegistryEntries(registry);
    }
}

TEST_F(ProgramTest, ThousandsOfDeadCopiesFilesNeitherHideTheRunningCopyNorStay)
{
    const std::string registry = (runtime_ / "crowded").string();
    // Runs until the test stops it: its sleep only bounds a failed test.
    Copy first(runtime_, "power 0 40\nshow\nsleep 300\n", {"--device-registry", registry});
    ASSERT_TRUE(first.WaitForOutput());
    // Entries and request channels of copies that died: nobody holds them.
    constexpr int kStale = 3000;
    for (int i = 0; i < kStale; i++) {
        char copy[64];
        std::snprintf(copy, sizeof copy, "%d-%016x", 100000 + i, 0x1000 + i);
        for (const std::string& name : {std::string(copy) + "-1.win", std::string(copy) + "-2.new"}) {
            int fd = open((registry + "/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            ASSERT_GE(fd, 0) << name << ": " << strerror(errno);
            ASSERT_EQ(write(fd, "PWCOPY1\n", 8), 8);
            close(fd);
        }
    }

    Copy second(runtime_, "power 0 10\nshow\n", {"--device-registry", registry});
    Finished secondRun = second.Wait();
    EXPECT_EQ(secondRun.status, 0);
    EXPECT_EQ(secondRun.out, "") << "the second copy found the first and created no window";
    EXPECT_NE(secondRun.err.find("brought the running copy"), std::string::npos) << secondRun.err;

    first.Signal(SIGTERM);
    EXPECT_EQ(first.Wait().status, 0);
    EXPECT_EQ(RegistryEntries(registry), "") << "the dead copies' files were cleaned up";
}

TEST_F(ProgramTest, APowerSupplyFolderThatGivesNoReadingIsNamedOnceAtTheStart)
{
    fs::create_directory(runtime_ / "empty");
    const fs::path script = Copy::ScriptFile(runtime_, "ticks", "show\nwait 3\nshow\n");
    struct Case {
        std::string folder;
        std::string problem;
        std::string shown;  // the folder as the message names it
    };
    const std::string missing = (runtime_ / "missing").string(), empty = (runtime_ / "empty").string();
    for (const Case& c : {Case{missing, "cannot be read: No such file or directory", missing},
                          Case{empty, "holds no battery", empty},
                          Case{(runtime_ / "gone\x1b]0;titled\x07").string(), "cannot be read: No such file or directory",
                               "\"" + runtime_.string() + "/gone\\x1b]0;titled\\x07\""}}) {
        auto copy = Copy::Run(runtime_, {"--device-power", "real", "--device-sysfs", c.folder, "--device-script",
                                         script.string()});
        Finished run = copy->Wait();
        EXPECT_EQ(run.status, 0) << c.folder;
        EXPECT_EQ(run.err, "pellworth: device: the power-supply folder " + c.shown + " " + c.problem + "\n");
        EXPECT_NE(run.out.find(" level : 255%"), std::string::npos) << c.folder << ": " << run.out;
    }
}

// ---------------------------------------------------------------------------
// Waits that a stop must end, and SIGUSR1

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds within)
{
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// What /proc says the process waits in ("" when it runs or cannot be read).
std::string WaitingIn(pid_t pid) { return ReadFile("/proc/" + std::to_string(pid) + "/wchan"); }

// A pipe that nobody reads, for a copy's standard output: the test holds the
// read end, to see when the copy has filled it.
class UnreadPipe {
public:
    UnreadPipe()
    {
        if (pipe2(ends_, O_CLOEXEC) != 0)
            ends_[0] = ends_[1] = -1;
    }
    ~UnreadPipe()
    {
        for (int end : ends_)
            if (end >= 0)
                close(end);
    }
    UnreadPipe(const UnreadPipe&) = delete;
    UnreadPipe& operator=(const UnreadPipe&) = delete;

    // For Copy::Run: in the new process, the writing end as standard output.
    std::function<void()> AsOutput() const
    {
        return [end = ends_[1]] {
            if (end < 0 || dup2(end, STDOUT_FILENO) < 0)
                _exit(126);
        };
    }
    // The test never writes: its writing end stays only so that it can ask
    // the pipe what the copy's wait asks it.
    // Full as the copy's wait sees it: no room for another write (the kernel
    // counts the pipe's pages, not its bytes, so a count of the bytes held
    // cannot tell; under an emulator the copy's writes leave pages part full).
    bool Full() const
    {
        pollfd room{ends_[1], POLLOUT, 0};
        return ends_[1] >= 0 && poll(&room, 1, 0) == 0;
    }
    // Read at last: all that the copy writes, until it ends.
    std::string ReadToTheEnd()
    {
        close(ends_[1]);
        ends_[1] = -1;
        std::string text;
        char buffer[65536];
        for (;;) {
            const ssize_t got = read(ends_[0], buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return text;
            text.append(buffer, static_cast<size_t>(got));
        }
    }

private:
    int ends_[2];
};

TEST_F(ProgramTest, EveryWaitForAReadOrAWriteEndsAtAStopSignalWithinASecond)
{
    const fs::path fifo = runtime_ / "nobody-writes";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string shows;
    for (int i = 0; i < 2000; i++)
        shows += "show\n";  // far more than a pipe holds
    const fs::path manyShows = Copy::ScriptFile(runtime_, "many-shows", "power 0 40\n" + shows);
    struct Stall {
        const char* what;
        std::vector<std::string> arguments;
        bool intoUnreadPipe;
    };
    const std::vector<Stall> stalls{
        {"a status run whose reader stopped reading",
         {"--device-status", "--device-power", "simulated", "--device-speed", "100000"}, true},
        {"a script run whose reader stopped reading", {"--device-script", manyShows.string()}, true},
        {"a script read from a FIFO nobody writes to", {"--device-script", fifo.string()}, false},
    };
    for (const Stall& stall : stalls) {
        for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
            UnreadPipe output;
            auto copy = Copy::Run(runtime_, stall.arguments, "/dev/null",
                                  stall.intoUnreadPipe ? output.AsOutput() : std::function<void()>{});
            // The second is from the signal: the copy is in the wait first (a
            // full pipe, or the read begun), however slowly it started.
            ASSERT_TRUE(WaitUntil(
                [&] {
                    return (!stall.intoUnreadPipe || output.Full()) &&
                           WaitingIn(copy->Pid()).find("poll") != std::string::npos;
                },
                std::chrono::seconds(60)))
                << stall.what << ", signal " << signal << ": never waited; it waits in " << WaitingIn(copy->Pid());
            copy->Signal(signal);
            std::optional<Finished> run = copy->WaitWithin(std::chrono::seconds(1));
            ASSERT_TRUE(run) << stall.what << ", signal " << signal << ": still running a second later";
            EXPECT_EQ(run->status, 0) << stall.what << ", signal " << signal << ": " << run->err;
        }
    }
}

// Under a limit that leaves no descriptor for the stop signals, a stop still
// ends every wait at once, in the normal way: it was held for good and heard
// by nobody, and only SIGKILL ended the run.
TEST_F(ProgramTest, AStopSignalEndsARunThatHasNoDescriptorLeftForIt)
{
    if (const char* why = support::WhyNoTightDescriptorLimit())
        GTEST_SKIP() << why;
    const fs::path fifo = runtime_ / "nobody-writes";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Run {
        const char* what;
        std::vector<std::string> arguments;
        rlim_t limit;  // every descriptor the run opens, the standard three with them
    };
    const std::vector<Run> runs{
        {"an unseen run (the copies registry's folder and socket)", {}, 5},
        {"a script read from a FIFO nobody writes to", {"--device-script", fifo.string()}, 4},
    };
    for (const Run& r : runs) {
        for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
            auto copy = Copy::Run(runtime_, r.arguments, "/dev/null", [&] {
                close_range(3, ~0U, 0);
                const rlimit limit{r.limit, r.limit};
                if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
                    _exit(126);
            });
            const std::string fds = "/proc/" + std::to_string(copy->Pid()) + "/fd";
            auto open = [&] {
                std::error_code error;
                std::vector<std::string> targets;
                for (const auto& entry : fs::directory_iterator(fds, error))
                    targets.push_back(fs::read_symlink(entry.path(), error).string());
                return targets;
            };
            ASSERT_TRUE(WaitUntil(
                [&] {
                    return open().size() == r.limit && WaitingIn(copy->Pid()).find("poll") != std::string::npos;
                },
                std::chrono::seconds(60)))
                << r.what << ", signal " << signal << ": never waited with every descriptor taken; it waits in "
                << WaitingIn(copy->Pid());
            for (const std::string& target : open())
                EXPECT_EQ(target.find("signalfd"), std::string::npos)
                    << r.what << ", signal " << signal << ": the run has the descriptor after all";
            copy->Signal(signal);
            std::optional<Finished> run = copy->WaitWithin(std::chrono::seconds(1));
            ASSERT_TRUE(run) << r.what << ", signal " << signal << ": still running a second later";
            EXPECT_EQ(run->status, 0) << r.what << ", signal " << signal << ": " << run->err;
            std::error_code error;
            EXPECT_TRUE(!fs::exists(runtime_ / "pellworth") || fs::is_empty(runtime_ / "pellworth", error))
                << r.what << ", signal " << signal << ": registry files left";
        }
    }
}

// A stop signal that the run was started ignoring (SIGHUP under nohup;
// SIGINT and SIGQUIT for a job that a shell without job control starts in
// the background) is no stop: in every wait the run goes on as if it had not
// come, and plays its whole script.
TEST_F(ProgramTest, AStopSignalTheRunWasStartedIgnoringIsNoStop)
{
    const fs::path fifo = runtime_ / "written-late";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string shows;
    for (int i = 0; i < 2000; i++)
        shows += "show\n";  // far more than a pipe holds
    const fs::path manyShows = Copy::ScriptFile(runtime_, "many-shows", "power 0 40\n" + shows);
    const fs::path sleeps = Copy::ScriptFile(runtime_, "sleeps", "power 0 40\nshow\nsleep 1\nshow\n");
    struct Stall {
        const char* what;
        std::vector<std::string> arguments;
        bool intoUnreadPipe;
        size_t lines;  // the reports of the whole script
    };
    const std::vector<Stall> stalls{
        {"a script read from a FIFO written to late", {"--device-script", fifo.string()}, false, 1},
        {"a script run's sleep", {"--device-script", sleeps.string()}, false, 2},
        {"a script run whose reader stopped reading", {"--device-script", manyShows.string()}, true, 2000},
    };
    for (const Stall& stall : stalls) {
        for (int signal : {SIGHUP, SIGINT, SIGQUIT}) {
            UnreadPipe output;
            const auto sendOutput = stall.intoUnreadPipe ? output.AsOutput() : std::function<void()>{};
            auto copy = Copy::Run(runtime_, stall.arguments, "/dev/null", [&] {
                if (sendOutput)
                    sendOutput();
                std::signal(signal, SIG_IGN);
            });
            const bool reports = stall.arguments.back() == sleeps.string();
            ASSERT_TRUE(WaitUntil(
                [&] {
                    return (!stall.intoUnreadPipe || output.Full()) && (!reports || copy->WaitForOutput()) &&
                           WaitingIn(copy->Pid()).find("poll") != std::string::npos;
                },
                std::chrono::seconds(60)))
                << stall.what << ", signal " << signal << ": never waited; it waits in " << WaitingIn(copy->Pid());
            copy->Signal(signal);
            if (stall.arguments.back() == fifo.string()) {
                // Written only while the copy still reads it: one that ended never hangs the test.
                const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                const std::string script = "power 0 40\nshow\n";
                if (writer >= 0) {
                    EXPECT_EQ(write(writer, script.data(), script.size()), static_cast<ssize_t>(script.size()));
                    close(writer);
                }
            }
            const std::string piped = stall.intoUnreadPipe ? output.ReadToTheEnd() : "";
            Finished run = copy->Wait();
            const std::string& out = stall.intoUnreadPipe ? piped : run.out;
            EXPECT_EQ(run.status, 0) << stall.what << ", signal " << signal << ": " << run.err;
            EXPECT_EQ(run.err, "") << stall.what << ", signal " << signal;
            EXPECT_EQ(static_cast<size_t>(std::count(out.begin(), out.end(), '\n')), stall.lines)
                << stall.what << ", signal " << signal << ": the whole script was not played";
        }
    }
}

TEST_F(ProgramTest, AStatusLineThatCannotBeWrittenEndsTheRunAtOnce)
{
    struct Case {
        const char* what;
        std::function<void()> sendOutput;
        int status;  // a reader that went is the normal end; any other failure is not
    };
    const std::vector<Case> cases{
        {"a full disk",
         [] {
             int full = open("/dev/full", O_WRONLY);
             if (full < 0 || dup2(full, STDOUT_FILENO) < 0)
                 _exit(126);
         },
         3},
        {"a closed standard output", [] { close(STDOUT_FILENO); }, 3},
        {"a datagram socket whose peer has closed",
         [] {
             int ends[2];
             if (socketpair(AF_UNIX, SOCK_DGRAM, 0, ends) != 0 || dup2(ends[0], STDOUT_FILENO) < 0)
                 _exit(126);
             close(ends[1]);
         },
         0},
    };
    for (const Case& c : cases) {
        auto copy = Copy::Run(runtime_, {"--device-status", "--device-power", "simulated"}, "/dev/null", c.sendOutput);
        std::optional<Finished> run = copy->WaitWithin(std::chrono::seconds(2));
        ASSERT_TRUE(run) << c.what << ": still running after 2 s";
        EXPECT_EQ(run->status, c.status) << c.what << ": " << run->err;
    }
}

TEST_F(ProgramTest, SigUsr1IsRefreshToAnUnseenRunAndNothingToAScript)
{
    {
        // A refresh would take the start level up to 40%.
        Copy copy(runtime_, "power 0 40\nshow\nsleep 0.5\nshow\n");
        ASSERT_TRUE(copy.WaitForOutput());
        for (int i = 0; i < 3; i++)
            copy.Signal(SIGUSR1);
        Finished run = copy.Wait();
        EXPECT_EQ(run.status, 0) << run.err;
        const std::string first = run.out.substr(0, run.out.find('\n') + 1);
        EXPECT_EQ(run.out, first + first) << "the script's second report is its first: nothing refreshed";
    }
    {
        auto copy = Copy::Run(runtime_, {"--device-power", "simulated", "--device-registry", (runtime_ / "r").string()});
        ASSERT_TRUE(copy->WaitForError()) << "the unseen run says it runs";
        for (int i = 0; i < 3; i++)
            copy->Signal(SIGUSR1);
        EXPECT_TRUE(support::WaitUntilIdle(copy->Pid()) && copy->Running()) << "SIGUSR1 ended the unseen run";
        copy->Signal(SIGTERM);
        std::optional<Finished> run = copy->WaitWithin(std::chrono::seconds(1));
        ASSERT_TRUE(run);
        EXPECT_EQ(run->status, 0) << run->err;
    }
}

// ---------------------------------------------------------------------------
// Starts that stall or meet a fault: exactly one copy runs, or a start says
// why not; none ends with 0 without running or bringing a copy forward.

// Whether a start holds the registry's start lock now.
bool StartLockHeld(const fs::path& registry)
{
    const int folder = open(registry.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return false;
    const bool held = flock(folder, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(folder);
    return held;
}

// A process of the test's that takes the registry's start lock, as a start
// that stalls holding it would, and holds it until it is killed; returned
// once the lock is seen held.
pid_t HoldStartLock(const fs::path& registry)
{
    fs::create_directory(registry);
    fs::permissions(registry, fs::perms::owner_all);
    const int folder = open(registry.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const pid_t holder = fork();
    if (holder == 0) {
        flock(folder, LOCK_EX);
        pause();
        _exit(0);
    }
    close(folder);
    EXPECT_TRUE(WaitUntil([&] { return StartLockHeld(registry); }, std::chrono::seconds(5)));
    return holder;
}

const std::string kLongScript = "power 0 40\nshow\nsleep 300\n";
const std::string kShortScript = "power 0 10\nshow\n";
const std::string kLockLimit =
    "pellworth: device: another copy has been starting for 10 s; this one looks for it without waiting longer\n";

struct StartSeen {
    std::string who;
    Finished run;
    int status;
    std::string err;        // all of standard error
    bool reported = false;  // it ran: its own report is on standard output
};

struct FaultOutcome {
    int running = 0;  // copies running once every start under test ended
    int expectedRunning = 1;
    std::vector<StartSeen> starts;
};

// Of copies started together on a long script, the one that runs and the
// others, once all but one have ended; the others' ends are in `ended`.
Copy* SettleOnOne(std::vector<std::unique_ptr<Copy>>& copies, std::vector<std::pair<Copy*, Finished>>& ended)
{
    Copy* running = nullptr;
    const bool settled = WaitUntil(
        [&] {
            int left = 0;
            for (auto& copy : copies)
                left += copy->Running();
            return left <= 1;
        },
        std::chrono::seconds(60));
    for (auto& copy : copies) {
        if (settled && copy->Running())
            running = copy.get();
        else
            ended.emplace_back(copy.get(), copy->Wait());
    }
    return running;
}

TEST_F(ProgramTest, StallsAndFaultsAtTheStartLeaveExactlyOneCopyOrAReason)
{
    const fs::path longScript = Copy::ScriptFile(runtime_, "long", kLongScript);
    const fs::path shortScript = Copy::ScriptFile(runtime_, "short", kShortScript);
    const auto start = [&](const fs::path& registry, const fs::path& script,
                           const std::function<void()>& setUp = {}) {
        return Copy::Run(runtime_, {"--device-script", script.string(), "--device-registry", registry.string()},
                         "/dev/null", setUp);
    };
    // The starts that meet a limit (the start lock's 10 s, a hand-over's
    // 5 s) run the host device on a clock that the test moves past the
    // limit once they all wait, rather than wait it out.
    support::MovedTime time;
    ASSERT_TRUE(time.Made());
    const auto startOnTheMovedClock = [&](const fs::path& registry, const fs::path& script) {
        return Copy::Fork(runtime_, {"--device-script", script.string(), "--device-registry", registry.string()},
                          time);
    };
    const auto handOver = [](pid_t to) { return HandOverLine(to, "the rest of the script was not played"); };
    // The cases this machine cannot play, and why: the test then counts as
    // skipped, once every other case has run.
    std::vector<std::string> leftOut;
    // Three starts that wait for the start lock until its limit passes.
    const auto waiters = [&](const fs::path& registry, FaultOutcome& outcome) {
        std::vector<std::unique_ptr<Copy>> copies;
        for (int i = 0; i < 3; i++)
            copies.push_back(startOnTheMovedClock(registry, longScript));
        EXPECT_TRUE(time.WaitForLockWaits(3)) << "the three starts never all waited for the lock";
        time.Move(std::chrono::seconds(11));
        std::vector<std::pair<Copy*, Finished>> ended;
        Copy* running = SettleOnOne(copies, ended);
        EXPECT_TRUE(running) << "no copy of three waiters ran";
        if (!running)
            return copies;
        EXPECT_TRUE(running->WaitForItsSleep());
        for (auto& [copy, run] : ended)
            outcome.starts.push_back({"a waiter", run, 0, kLockLimit + handOver(running->Pid())});
        return copies;
    };
    // The copy that ran: stopped now by the test, after its one report.
    const auto endRunning = [](Copy& copy, const std::string& before, FaultOutcome& outcome) {
        copy.Signal(SIGTERM);
        outcome.starts.push_back({"the copy that ran", copy.Wait(), 0, before, true});
    };

    struct Case {
        const char* name;
        std::function<void(const fs::path& registry, FaultOutcome& outcome)> play;
    };
    const std::vector<Case> cases{
        {"a start stopped in mid-start",
         [&](const fs::path& registry, FaultOutcome& outcome) {
             // Dead copies' files make the stopped start's look-up long
             // enough to be stopped in, holding the start lock.
             fs::create_directory(registry);
             fs::permissions(registry, fs::perms::owner_all);
             for (int i = 0; i < 20000; i++) {
                 char name[64];
                 std::snprintf(name, sizeof name, "%d-%016x-1.win", 100000 + i, 0x1000 + i);
                 const int fd = open((registry / name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                 ASSERT_GE(fd, 0) << name;
                 close(fd);
             }
             std::unique_ptr<Copy> stalled;
             std::unique_ptr<support::HeldProcess> held;
             for (int attempt = 0; attempt < 5 && !stalled; attempt++) {
                 auto candidate = startOnTheMovedClock(registry, longScript);
                 if (WaitUntil([&] { return StartLockHeld(registry); }, std::chrono::seconds(5))) {
                     held = std::make_unique<support::HeldProcess>(candidate->Pid());
                     // The start may have let the lock go before it was held.
                     if (held->Held() && StartLockHeld(registry)) {
                         stalled = std::move(candidate);
                         break;
                     }
                     held.reset();
                 }
                 candidate->Signal(SIGKILL);
                 candidate->Wait();
             }
             EXPECT_TRUE(stalled) << "no start could be held while it held the start lock";
             if (!stalled)
                 return;
             auto copies = waiters(registry, outcome);
             Copy* running = nullptr;
             for (auto& copy : copies)
                 running = copy->Running() ? copy.get() : running;
             // Let go, it meets the copy that ran meanwhile and hands over.
             held->LetGo();
             outcome.starts.push_back({"the stopped start", stalled->Wait(), 0, running ? handOver(running->Pid()) : ""});
             for (auto& copy : copies)
                 outcome.running += copy->Running();
             if (running)
                 endRunning(*running, kLockLimit, outcome);
         }},
        {"the start lock held past its limit",
         [&](const fs::path& registry, FaultOutcome& outcome) {
             const pid_t holder = HoldStartLock(registry);
             auto copies = waiters(registry, outcome);
             kill(holder, SIGKILL);
             waitpid(holder, nullptr, 0);
             for (auto& copy : copies) {
                 outcome.running += copy->Running();
                 if (copy->Running())
                     endRunning(*copy, kLockLimit, outcome);
             }
         }},
        {"a registry on a full file system",
         [&](const fs::path& registry, FaultOutcome& outcome) {
             const fs::path mountPoint = registry.parent_path() / "full";
             fs::create_directory(mountPoint);
             if (geteuid() != 0 || mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0) {
                 leftOut.push_back("a full file system (a tmpfs cannot be mounted here)");
                 outcome.expectedRunning = 0;
                 return;
             }
             {
                 std::ofstream fill(mountPoint / "fill", std::ios::binary);
                 const std::string block(4096, 'x');
                 for (int i = 0; i < 32 && fill.write(block.data(), block.size()); i++) {
                 }
             }
             const fs::path inside = mountPoint / "copies";
             std::vector<std::unique_ptr<Copy>> copies;
             for (int i = 0; i < 3; i++)
                 copies.push_back(start(inside, longScript));
             for (auto& copy : copies)
                 EXPECT_TRUE(copy->WaitForItsSleep());
             const std::string alone = "pellworth: device: copies registry " + inside.string() +
                                       ": this copy's window cannot be published (No space left on device); it runs "
                                       "alone, and another start will not find it\n";
             for (auto& copy : copies) {
                 outcome.running += copy->Running();
                 endRunning(*copy, alone, outcome);
             }
             outcome.expectedRunning = 3;
             EXPECT_EQ(RegistryEntries(inside), "") << "the lone copies left nothing";
             umount(mountPoint.c_str());
         }},
        {"a request socket made under umask 0200, asked under 0277",
         [&](const fs::path& registry, FaultOutcome& outcome) {
             // As root, permissions bind nobody: the copies run as another user.
             const bool asRoot = geteuid() == 0;
             const fs::path base = registry.parent_path() / "umask";
             fs::create_directory(base);
             if (asRoot) {
                 fs::permissions(runtime_, fs::perms::owner_all | fs::perms::others_exec);
                 fs::permissions(base, fs::perms::all);
             }
             const auto as = [asRoot](mode_t mask) {
                 return [asRoot, mask] {
                     umask(mask);
                     if (asRoot && (setgid(65534) != 0 || setuid(65534) != 0))
                         _exit(126);
                 };
             };
             const fs::path inside = base / "copies";
             auto first = start(inside, longScript, as(0200));
             EXPECT_TRUE(first->WaitForItsSleep());
             auto second = start(inside, shortScript, as(0277));
             outcome.starts.push_back({"the second start", second->Wait(), 0, handOver(first->Pid())});
             outcome.running = first->Running();
             endRunning(*first, "", outcome);
             EXPECT_EQ(RegistryEntries(inside), "");
         }},
        {"a stopped copy and a full queue",
         [&](const fs::path& registry, FaultOutcome& outcome) {
             auto first = start(registry, longScript);
             EXPECT_TRUE(first->WaitForItsSleep());
             support::HeldProcess held(first->Pid());
             EXPECT_TRUE(held.Held());
             std::vector<std::unique_ptr<Copy>> starts;
             for (int i = 0; i < 12; i++)
                 starts.push_back(startOnTheMovedClock(registry, shortScript));
             // Each waits for an answer, or for room in the copy's queue,
             // once the start before it let the start lock go.
             EXPECT_TRUE(time.WaitForReadyWaits(12) && time.WaitForLockWaits(0));
             time.Move(std::chrono::seconds(6));
             const std::string unanswered = "pellworth: device: the running copy (process " +
                                            std::to_string(first->Pid()) +
                                            ") did not answer within 5 s (it may be stopped); this start ends here "
                                            "without running\n";
             for (auto& copy : starts)
                 outcome.starts.push_back({"a start", copy->Wait(), 4, unanswered});
             held.LetGo();
             outcome.running = first->Running();
             endRunning(*first, "", outcome);
         }},
        {"a copy killed during the hand-over",
         [&](const fs::path& registry, FaultOutcome& outcome) {
#ifdef PELLWORTH_PROGRAM_EMULATED
             leftOut.push_back("a copy killed during the hand-over (what /proc shows of the start is the emulator's wait)");
             outcome.expectedRunning = 0;
             return;
#endif
             auto first = start(registry, longScript);
             EXPECT_TRUE(first->WaitForOutput());
             support::HeldProcess held(first->Pid());
             EXPECT_TRUE(held.Held());
             auto second = start(registry, shortScript);
             // Waiting for the answer: the one poll of a start that hands over.
             EXPECT_TRUE(WaitUntil([&] { return WaitingIn(second->Pid()).find("poll") != std::string::npos; },
                                   std::chrono::seconds(10)))
                 << WaitingIn(second->Pid());
             first->Signal(SIGKILL);
             first->Wait();
             outcome.starts.push_back({"the start", second->Wait(), 0,
                                       "pellworth: device: the running copy (process " + std::to_string(first->Pid()) +
                                           ") ended before it answered; this start runs in its place\n",
                                       true});
             outcome.expectedRunning = 0;
         }},
        {"a running copy whose request socket, then its entry, were removed",
         [&](const fs::path& registry, FaultOutcome& outcome) {
             // As a cleaner of old files in a shared folder may do: the copy
             // still holds its window's entry, or then only its claim on the
             // names, but cannot be asked. The starts after it never run.
             auto first = start(registry, longScript);
             EXPECT_TRUE(first->WaitForItsSleep());
             const auto remove = [&](const std::string& extension) {
                 for (const fs::directory_entry& entry : fs::directory_iterator(registry))
                     if (entry.path().extension() == extension)
                         fs::remove(entry.path());
             };
             const std::string copy = "pellworth: device: the running copy (process " + std::to_string(first->Pid());
             const std::string looked = copy + ") ended before it answered; this start runs in its place\n";
             const std::string never = copy +
                                       ") ended before it answered, each time this start looked; this start ends "
                                       "here without running\n";
             remove(".sock");
             auto second = start(registry, shortScript);
             outcome.starts.push_back({"the start that finds the entry", second->Wait(), 4, looked + looked + never});
             remove(".win");
             auto third = start(registry, shortScript);
             outcome.starts.push_back({"the start that meets the claim", third->Wait(), 4, never});
             outcome.running = first->Running();
             endRunning(*first, "", outcome);
         }},
        {"a second start while the first shows its error box",
         [&](const fs::path& registry, FaultOutcome& outcome) {
             auto first = Copy::Run(runtime_, {"--device-fail", "view", "--device-registry", registry.string()});
             EXPECT_TRUE(WaitUntil(
                 [&] {
                     std::error_code error;
                     for (const fs::directory_entry& entry : fs::directory_iterator(registry, error))
                         if (entry.path().extension() == ".win")
                             return true;
                     return false;
                 },
                 std::chrono::seconds(10)));
             auto second = start(registry, shortScript);
             outcome.starts.push_back({"the second start", second->Wait(), 0, handOver(first->Pid())});
             outcome.running = first->Running();
             first->Signal(SIGTERM);
             Finished firstRun = first->Wait();
             EXPECT_EQ(firstRun.status, 0) << firstRun.err;
         }},
    };

    for (const Case& c : cases) {
        const fs::path folder = runtime_ / c.name;
        fs::create_directory(folder);
        const fs::path registry = folder / "copies";
        FaultOutcome outcome;
        c.play(registry, outcome);
        EXPECT_EQ(outcome.running, outcome.expectedRunning) << c.name << ": copies running";
        for (const StartSeen& seen : outcome.starts) {
            EXPECT_EQ(seen.run.status, seen.status) << c.name << ", " << seen.who << ": " << seen.run.err;
            EXPECT_EQ(seen.run.err, seen.err) << c.name << ", " << seen.who;
            EXPECT_EQ(!seen.run.out.empty(), seen.reported) << c.name << ", " << seen.who << ": " << seen.run.out;
            // No start ends with 0 unless it ran or brought a copy forward.
            if (seen.run.status == 0) {
                EXPECT_TRUE(!seen.run.out.empty() || seen.run.err.find("brought the running copy") != std::string::npos)
                    << c.name << ", " << seen.who;
            }
        }
        const std::string left = RegistryEntries(registry);
        EXPECT_EQ(left.substr(0, 500), "") << c.name << ": the registry is left clean";
    }
    if (!leftOut.empty()) {
        std::string names;
        for (const std::string& name : leftOut)
            names += (names.empty() ? "" : "; ") + name;
        GTEST_SKIP() << "every other case ran; left out: " << names;
    }
}

// A start that waits for another copy (for the start lock, or for a stopped
// copy's answer) waits in the kernel with the stop signals, as every other
// wait does: each ends it in order within a second, with 0, and it says what
// became of it; the registry is left clean.
TEST_F(ProgramTest, AStartWaitingForAnotherCopyEndsAtAStopSignalWithinASecond)
{
#ifdef PELLWORTH_PROGRAM_EMULATED
    GTEST_SKIP() << "what /proc shows of the start is the emulator's wait, not the program's";
#endif
    const fs::path longScript = Copy::ScriptFile(runtime_, "long", kLongScript);
    const fs::path shortScript = Copy::ScriptFile(runtime_, "short", kShortScript);
    const auto start = [&](const fs::path& registry, const fs::path& script) {
        return Copy::Run(runtime_, {"--device-script", script.string(), "--device-registry", registry.string()});
    };
    struct Waiting {
        std::function<void()> end;  // lets the other copy go
        std::string err;            // what the stopped start says
    };
    struct Case {
        const char* name;
        const char* waitsIn;  // what /proc names the wait
        std::function<Waiting(const fs::path& registry)> setUp;
    };
    const std::vector<Case> cases{
        {"the start lock, held by a start that stalls", "lock",
         [&](const fs::path& registry) {
             const pid_t holder = HoldStartLock(registry);
             // Nothing runs: the start, stopped, goes on no further.
             return Waiting{[holder] {
                                kill(holder, SIGKILL);
                                waitpid(holder, nullptr, 0);
                            },
                            "pellworth: device: the program ended before line 2 of the script; the rest was not "
                            "played\n"};
         }},
        {"the answer of a stopped copy", "poll",
         [&](const fs::path& registry) {
             std::shared_ptr<Copy> first = start(registry, longScript);
             EXPECT_TRUE(first->WaitForItsSleep());
             auto held = std::make_shared<support::HeldProcess>(first->Pid());
             EXPECT_TRUE(held->Held());
             return Waiting{[first, held] {
                                held->LetGo();
                                first->Signal(SIGTERM);
                                Finished run = first->Wait();
                                EXPECT_EQ(run.status, 0) << run.err;
                            },
                            "pellworth: device: a stop signal came before the running copy (process " +
                                std::to_string(first->Pid()) + ") answered; this start ends here without running\n"};
         }},
    };
    int round = 0;
    for (const Case& c : cases) {
        for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
            const fs::path registry = runtime_ / ("copies" + std::to_string(round++));
            Waiting waiting = c.setUp(registry);
            auto copy = start(registry, shortScript);
            ASSERT_TRUE(WaitUntil([&] { return WaitingIn(copy->Pid()).find(c.waitsIn) != std::string::npos; },
                                  std::chrono::seconds(60)))
                << c.name << ", signal " << signal << ": never waited; it waits in " << WaitingIn(copy->Pid());
            copy->Signal(signal);
            std::optional<Finished> run = copy->WaitWithin(std::chrono::seconds(1));
            waiting.end();
            ASSERT_TRUE(run) << c.name << ", signal " << signal << ": still waiting a second later";
            EXPECT_EQ(run->status, 0) << c.name << ", signal " << signal << ": " << run->err;
            EXPECT_EQ(run->err, waiting.err) << c.name << ", signal " << signal;
            EXPECT_EQ(run->out, "") << c.name << ", signal " << signal << ": it ran";
            EXPECT_EQ(RegistryEntries(registry), "") << c.name << ", signal " << signal;
        }
    }
}

}  // namespace


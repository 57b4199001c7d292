// The whole program, run as a user's device runs it: build/pellworth in
// script mode, as separate processes, each test with a runtime folder of its
// own so that copies of other tests never see each other.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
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

// A started copy of the program, its output collected in files.
class Copy {
public:
    Copy(const fs::path& runtime, const std::string& script, std::vector<std::string> options = {})
    {
        static int serial = 0;
        base_ = runtime / ("copy" + std::to_string(serial++));
        std::ofstream(base_.string() + ".script") << script;
        pid_ = fork();
        if (pid_ == 0) {
            setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            // A copy whose output cannot be collected ends at once, with a
            // status that no run of the program gives.
            if (!freopen((base_.string() + ".out").c_str(), "w", stdout) ||
                !freopen((base_.string() + ".err").c_str(), "w", stderr) || !freopen("/dev/null", "r", stdin))
                _exit(126);
            std::vector<std::string> args{PELLWORTH_PROGRAM, "--device-script", base_.string() + ".script"};
            args.insert(args.end(), options.begin(), options.end());
            std::vector<char*> argv;
            for (std::string& arg : args)
                argv.push_back(arg.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    ~Copy()
    {
        if (pid_ > 0 && !finished_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    pid_t Pid() const { return pid_; }
    void Signal(int signal) { kill(pid_, signal); }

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

    // Waits (bounded) until the copy has printed something.
    bool WaitForOutput() const
    {
        for (int i = 0; i < 200; i++) {
            if (!ReadFile(base_.string() + ".out").empty())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

private:
    fs::path base_;
    pid_t pid_ = -1;
    bool finished_ = false;
};

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/pellworth-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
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
                  "could not be created, so Pellworth will close.\"}\n")
            << failure;
        EXPECT_NE(run.err.find("line 3"), std::string::npos) << failure << ": the unplayed rest is reported: " << run.err;
    }
}

TEST_F(ProgramTest, ASecondCopyBringsTheFirstToTheFrontAndEnds)
{
    Copy first(runtime_, "power 0 40\nshow\nsleep 3\nshow\n");
    ASSERT_TRUE(first.WaitForOutput());

    Copy second(runtime_, "power 0 10\nshow\n");
    Finished secondRun = second.Wait();
    EXPECT_EQ(secondRun.status, 0);
    EXPECT_EQ(secondRun.out, "") << "the second copy created no window";

    Finished firstRun = first.Wait();
    EXPECT_EQ(firstRun.status, 0) << firstRun.err;
    std::istringstream lines(firstRun.out);
    std::string before, after;
    std::getline(lines, before);
    std::getline(lines, after);
    EXPECT_EQ(before, after) << "the running copy's report is not refreshed";
    EXPECT_NE(before.find("level : 40%"), std::string::npos) << before;
}

TEST_F(ProgramTest, AKilledCopyDoesNotStopTheNextStart)
{
    {
        Copy killed(runtime_, "show\nsleep 30\n");
        ASSERT_TRUE(killed.WaitForOutput());
        killed.Signal(SIGKILL);
        EXPECT_EQ(killed.Wait().status, 128 + SIGKILL);
    }
    Finished run = Play("power 0 40\nshow\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("level : 40%"), std::string::npos) << run.out;
}

TEST_F(ProgramTest, AStopSignalClosesTheWindowAndTheProgramEndsWithZero)
{
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        // The first show tells that the script is playing; the signal comes
        // during the sleep.
        Copy copy(runtime_, "show\nsleep 30\nshow\n");
        ASSERT_TRUE(copy.WaitForOutput());
        copy.Signal(signal);
        Finished run = copy.Wait();
        EXPECT_EQ(run.status, 0) << "signal " << signal << ": " << run.err;
        EXPECT_NE(run.err.find("line 3"), std::string::npos) << run.err;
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

}  // namespace

// Other copies' windows, as a start looks for them: its first look-up holds
// the registry's start lock until the start is over, however the process got
// to the look-up.
#include "host/run/device_start.h"
#include "host/windows/kernel_wait.h"
#include "host/windows/remote_windows.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Whether another start could take the folder's start lock now.
bool StartLockFree(const fs::path& folder)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << folder;
    const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    EXPECT_TRUE(free || errno == EWOULDBLOCK) << std::strerror(errno);
    close(fd);
    return free;
}

// A process that waited before it had a registry (a script played on its
// own, say), then runs with one twice over: each run's look-up holds the
// lock, and its first wait lets it go.
TEST(RemoteWindowsTest, EachRunsFirstLookUpHoldsTheStartLockUntilItsFirstWait)
{
    std::string pattern = testing::TempDir() + "pellworth-remote-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path folder = fs::path(pattern) / "copies";
    host::ResetDevice();
    host::KernelWait kernel;
    kernel.Wait(std::chrono::microseconds(0));
    for (int run = 1; run <= 2; run++) {
        ASSERT_TRUE(host::OpenCopiesRegistry(folder)) << "run " << run;
        EXPECT_TRUE(StartLockFree(folder)) << "run " << run << ": before its look-up";
        EXPECT_EQ(host::FindRemoteWindow(u"pellworth", u"Pellworth"), nullptr) << "run " << run;
        EXPECT_FALSE(StartLockFree(folder)) << "run " << run << ": during its start";
        kernel.Wait(std::chrono::microseconds(0));
        EXPECT_TRUE(StartLockFree(folder)) << "run " << run << ": after its first wait";
        host::CloseCopiesRegistry();
    }
    host::ResetDevice();
    fs::remove_all(pattern);
}

}  // namespace

// The terminal's output when the terminal goes away under it: a
// pseudo-terminal whose other end closes answers a splice with EINVAL and a
// write with EIO. What waited is let go, and the output leaves the kernel
// wait nothing to watch; watched for room, a hung-up terminal is ready at
// once, and the wait would never sleep again.
#include "host/terminal/terminal_output.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

namespace {

TEST(TerminalOutput, AHungUpTerminalLeavesNothingToWaitFor)
{
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const int cursesFd = dup(slave);
    ASSERT_GE(cursesFd, 0);
    {
        host::TerminalOutput output(cursesFd);
        ASSERT_EQ(write(cursesFd, "drawn", 5), 5);
        output.Deliver();
        EXPECT_FALSE(output.Watch().forRoom) << "a terminal that was there took all of it";

        close(master);
        for (int update = 0; update < 2; update++) {
            ASSERT_EQ(write(cursesFd, "drawn again", 11), 11);
            output.Deliver();
            const host::TerminalOutput::Watched watched = output.Watch();
            EXPECT_EQ(watched.fd, -1) << "update " << update << ": watched " << watched.fd
                                      << (watched.forRoom ? " for room" : " for what is left");
        }
    }
    close(cursesFd);
    close(slave);
}

}  // namespace

// The host device's own output: every byte written, in order, more than a
// pipe holds at once; a failure kept with its reason.
#include "host/base/file_output.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// A pipe and a socket are asked to take only what fits, a file is written
// straight: whichever, a megabyte read slowly arrives whole and in order.
TEST(FileOutputTest, MoreThanAPipeOrASocketHoldsArrivesWholeAndInOrder)
{
    std::string text;
    // Each line holds its own number, so a piece lost, repeated or moved makes the text differ,
    // which a run of one letter would not show.
    for (int i = 0; text.size() < (1u << 20); i++)
        text += std::to_string(i) + "\n";
    for (const bool socket : {false, true}) {
        int ends[2];
        if (socket)
            ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0) << std::strerror(errno);
        else
            ASSERT_EQ(pipe(ends), 0) << std::strerror(errno);
        std::string received;
        // The reader must be running before Write is called: the text is larger than the pipe or
        // socket holds, so without somebody emptying it the write could not finish.
        std::thread reader([&] {
            char chunk[4096];
            ssize_t got;
            while ((got = read(ends[0], chunk, sizeof chunk)) > 0)
                received.append(chunk, static_cast<size_t>(got));
        });
        host::FileOutput output(ends[1]);
        const bool written = output.Write(text).Ok();
        // Closing the writing end is what makes read return 0 and ends the reader's loop. Joining
        // first would wait forever, and `received` may be looked at only after the join.
        close(ends[1]);
        reader.join();
        close(ends[0]);

        const char* kind = socket ? "socket" : "pipe";
        EXPECT_TRUE(written) << kind;
        EXPECT_TRUE(output.Outcome()) << kind;
        EXPECT_EQ(received.size(), text.size()) << kind;
        // Compared inside EXPECT_TRUE so that a failure does not print two texts of a megabyte
        // each.
        EXPECT_TRUE(received == text) << kind << ": the bytes arrived out of order";
    }
}

TEST(FileOutputTest, AFailedWriteSaysWhyAndKeepsTheFirstReason)
{
    struct Case {
        const char* name;
        const char* path;
        int flags;
        int reason;
    };
    // Both paths open without trouble and refuse only the write: /dev/full answers ENOSPC, and a
    // descriptor opened with O_RDONLY answers EBADF.
    const Case cases[] = {
        {"a full device", "/dev/full", O_WRONLY, ENOSPC},
        {"a descriptor open for reading only", "/dev/null", O_RDONLY, EBADF},
    };
    for (const Case& c : cases) {
        const int fd = open(c.path, c.flags | O_CLOEXEC);
        ASSERT_GE(fd, 0) << c.name << ": " << std::strerror(errno);
        host::FileOutput output(fd);
        const host::Result<void> first = output.Write("a line\n");
        ASSERT_FALSE(first) << c.name;
        EXPECT_EQ(first.Error().error, c.reason) << c.name << ": " << first.Error().message;
        EXPECT_EQ(first.Error().message, std::strerror(c.reason)) << c.name;
        // A value that neither case expects: if the second Write took its reason from whatever
        // errno holds, it would report EIO here and not the first reason.
        errno = EIO;
        const host::Result<void> second = output.Write("another line\n");
        ASSERT_FALSE(second) << c.name;
        EXPECT_EQ(second.Error().error, c.reason) << c.name << ": the first reason is kept";
        close(fd);
    }
}

TEST(FileOutputTest, NothingToWriteMakesNoWrite)
{
    // No descriptor has the number -1, so an actual write would fail with EBADF; success shows
    // that an empty text is answered without one.
    host::FileOutput output(-1);
    EXPECT_TRUE(output.Write(""));
    EXPECT_TRUE(output.Outcome());
}

}  // namespace

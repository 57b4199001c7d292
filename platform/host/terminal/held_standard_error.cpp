/*
 * Points descriptor 2 at an in-memory file on construction, then on destruction reads that file
 * back, restores the terminal and writes the text there.
 */
#include "host/terminal/held_standard_error.h"

#include "host/base/file_output.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace host {

HeldStandardError::HeldStandardError()
{
    if (!isatty(STDERR_FILENO))
        return;
    FileDescriptor held(memfd_create("pellworth-messages", MFD_CLOEXEC));
    saved_ = FileDescriptor(fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3));
    // An empty saved_ tells the destructor that nothing was swapped.
    if (!held || !saved_ || dup2(held.Get(), STDERR_FILENO) < 0)
        saved_ = FileDescriptor();
}

HeldStandardError::~HeldStandardError()
{
    if (!saved_)
        return;
    std::string messages;
    char chunk[4096];
    ssize_t got;
    // Writes left the shared offset at the end, where a read would find nothing.
    lseek(STDERR_FILENO, 0, SEEK_SET);
    while ((got = read(STDERR_FILENO, chunk, sizeof chunk)) > 0 || (got < 0 && errno == EINTR))
        if (got > 0)
            messages.append(chunk, static_cast<size_t>(got));
    dup2(saved_.Get(), STDERR_FILENO);
    WriteToStandardError(messages);
}

}  // namespace host

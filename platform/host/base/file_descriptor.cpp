/*
 * Moving or releasing leaves -1 behind, which the destructor and move assignment skip closing.
 */
#include "host/base/file_descriptor.h"

#include <unistd.h>
#include <utility>

namespace host {

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    // Without this test, a self-move would close the descriptor and keep its stale number.
    if (this != &other) {
        if (fd_ >= 0)
            close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FileDescriptor::~FileDescriptor()
{
    if (fd_ >= 0)
        close(fd_);
}

int FileDescriptor::Release() noexcept { return std::exchange(fd_, -1); }

}  // namespace host

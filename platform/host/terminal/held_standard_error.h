// What the device says on standard error while the phone's screen is up
// would be drawn over at once, and gone with the screen: where standard
// error is a terminal, it is held in memory meanwhile and said, in order,
// once the screen has closed.
#pragma once

#include "host/base/file_descriptor.h"

namespace host {

class HeldStandardError {
public:
    HeldStandardError();
    ~HeldStandardError();
    HeldStandardError(const HeldStandardError&) = delete;
    HeldStandardError& operator=(const HeldStandardError&) = delete;

private:
    FileDescriptor saved_;
};

}  // namespace host

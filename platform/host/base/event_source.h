// Where the host device waits when the program has nothing to do. The message
// queue calls Wait when no message is queued and no timer is due; the source
// blocks in the kernel (or, in script mode, plays the next scripted event)
// until something happens or the deadline on the device clock passes.
#pragma once

#include <cstdint>
#include <optional>

namespace host {

class EventSource {
public:
    virtual ~EventSource() = default;
    // Returns once an event was delivered (messages posted, the clock moved,
    // state changed) or the deadline passed. May return with nothing new;
    // the queue simply looks again.
    virtual void Wait(std::optional<uint64_t> deadlineMs) = 0;
};

}  // namespace host

// The device as every kind of run starts it, once the program is loaded and
// before it runs: its windows and classes, the kernel wait, and the registry
// of running copies the options choose; the registry is closed at the end.
#pragma once

#include "host/options/device_options.h"

#include <memory>

namespace host {

class KernelWait;  // the front-ends wait on it through the console

class RunSetUp {
public:
    explicit RunSetUp(const DeviceOptions& options);
    ~RunSetUp();
    RunSetUp(const RunSetUp&) = delete;
    RunSetUp& operator=(const RunSetUp&) = delete;

    // False when --device-registry named a folder that cannot be used (said
    // on standard error): the start is refused with kDeviceErrorStatus.
    bool Ready() const { return ready_; }

    KernelWait& Kernel() { return *kernel_; }

    // SIGUSR1 presses Refresh (the left soft key): for every run a person
    // or a status bar watches, not for a script, which plays alone.
    void TakeRefreshSignal();

    // The end of a start on the real clock: what became of a hand-over to
    // a running copy is said, and the status is kNoAnswerStatus if that copy
    // never answered, otherwise `exitCode`.
    static int EndOfStart(int exitCode);

private:
    // Started before the kernel wait is made, as the device is switched on.
    struct Started {
        Started();
    } started_;
    std::unique_ptr<KernelWait> kernel_;
    bool ready_;
};

}  // namespace host

// The top-level windows of other running copies of the program, seen through
// the registry of copies in the per-user runtime folder.
#pragma once

#include "host/base/result.h"
#include "device.h"
#include "host/instances/instance_registry.h"
#include "host/windows/remote_activations.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace host {

// Publishes this process's top-level windows from now on, so that other
// copies can find them and bring them to the front. Fails (and the device
// runs without, as a lone copy) when the folder cannot be made safe; the
// failure says why.
Result<void> OpenCopiesRegistry(const std::filesystem::path& folder);
void CloseCopiesRegistry();

// A handle standing for the other copy's window, or null. The handle is not
// a window of this process: only SetForegroundWindow knows what to do with it.
// The first look-up of a run also takes the registry's start lock, so that
// no other copy looks until this start is over (see EndStart).
HWND FindRemoteWindow(std::u16string_view className, std::u16string_view title);

// This start is over: its first top-level window is published, or the
// program waits for the first time without one (it failed, or it shows an
// error box). Lets the next copy's start go ahead; later calls do nothing.
void EndStart();
// Asks the other copy to bring its window to the front, with its last
// active pop-up in its place if `withLastActivePopup`, and waits for its
// answer (this start is over then, so the next start need not wait too).
bool RequestRemoteActivation(HWND remote, bool withLastActivePopup);

// A new top-level window is published as it is made, before its window
// procedure sees a message, so that another copy finds it from its creation
// on, as on the device. False when another running copy has a window of the
// same class and title published: this start was held up past the start
// lock's limit and that copy ran meanwhile. The device then asks that copy to
// come to the front with its last active pop-up, as the program's look-up
// would have, and the window is not made.
bool PublishNewTopLevel(HWND handle, std::u16string_view className, std::u16string_view title);

// The last hand-over of this start to a running copy, if it tried one.
struct HandOverAttempt {
    pid_t pid = 0;
    InstanceRegistry::HandOver outcome;
    bool atCreation = false;  // the copy published its window while this one was being made
};
std::optional<HandOverAttempt> LastHandOver();

// The process id of the copy that this one brought to the front, if it did:
// what a start that handed over tells the person.
std::optional<pid_t> CopyAskedToFront();

// The start is made again from the look-up on: the copy it found ended
// before it answered.
void StartAgain();

// The descriptor that becomes readable when another copy asks for one of our
// windows (-1 without a registry), and the handler that then brings the
// asked-for windows to the front.
int RemoteRequestFd();
void HandleRemoteRequests();

}  // namespace host

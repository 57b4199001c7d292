// The top-level windows of other running copies of the program, seen through
// the registry of copies in the per-user runtime folder.
#pragma once

#include "device.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace host {

// Publishes this process's top-level windows from now on, so that other
// copies can find them and bring them to the front. Returns false (and the
// device runs without, as a lone copy) when the folder cannot be made safe;
// `problem` then says why.
bool OpenCopiesRegistry(const std::filesystem::path& folder, std::string* problem = nullptr);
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
bool RequestRemoteActivation(HWND remote);

// The process id of the last copy that this one asked to come to the front,
// if it asked any: what a start that handed over tells the person.
std::optional<pid_t> CopyAskedToFront();

// The descriptor that becomes readable when another copy asks for one of our
// windows (-1 without a registry), and the handler that then brings the
// asked-for windows to the front.
int RemoteRequestFd();
void HandleRemoteRequests();

// How many times another copy has brought one of our windows to the front,
// so that a front-end can show the person which copy took over.
uint64_t RemoteActivations();

}  // namespace host

#include "host/windows/remote_windows.h"

#include "host/base/file_output.h"
#include "host/base/stop_signals.h"
#include "host/instances/instance_registry.h"
#include "host/windows/activation.h"
#include "host/windows/window_manager.h"

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace host {

namespace {

std::unique_ptr<InstanceRegistry> g_registry;

// Handles given out for other copies' windows. They live in a range of their
// own, even like every handle, and are never windows of this process.
std::map<uintptr_t, RemoteWindow> g_remoteHandles;
uintptr_t g_nextRemoteHandle = 0x7E000000;

std::optional<HandOverAttempt> g_handOver;
bool g_toldUnpublished = false;
uint64_t g_remoteActivations = 0;

// Longer than any start takes, even on a loaded machine; a copy stopped in
// mid-start holds the next ones no longer than this.
constexpr std::chrono::seconds kStartLockWait{10};
enum class StartState { NotStarted, Holding, Over };
StartState g_start = StartState::NotStarted;

// Said once a run: other copies will not find this one.
void TellIfUnpublished(const InstanceRegistry::PublishOutcome& outcome)
{
    if (outcome.result != InstanceRegistry::PublishOutcome::Result::Failed || g_toldUnpublished)
        return;
    g_toldUnpublished = true;
    WriteToStandardError("pellworth: device: copies registry " + g_registry->Folder().string() +
                          ": this copy's window cannot be published" +
                          (outcome.error ? " (" + std::string(std::strerror(outcome.error)) + ")" : std::string()) +
                          "; it runs alone, and another start will not find it\n");
}

HandOverAttempt HandOverTo(const RemoteWindow& window, bool withLastActivePopup, bool atCreation)
{
    // This start is over: the next one need not wait for the answer.
    EndStart();
    const auto what =
        withLastActivePopup ? InstanceRegistry::ComesForward::LastActivePopup : InstanceRegistry::ComesForward::Window;
    HandOverAttempt attempt{window.pid, g_registry->RequestActivation(window, what), atCreation};
    g_handOver = attempt;
    return attempt;
}

void PublishTopLevel(HWND handle, const Window* window)
{
    if (!g_registry)
        return;
    auto value = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
    if (window && !window->destroying && !window->owner) {
        TellIfUnpublished(g_registry->Publish(value, window->windowClass->name, window->text));
        EndStart();
    } else {
        g_registry->Withdraw(value);
    }
}

// What a run knows of other copies and of its own start, as before any
// registry was opened.
void ForgetCopies()
{
    g_remoteHandles.clear();
    g_handOver.reset();
    g_toldUnpublished = false;
    g_remoteActivations = 0;
    g_start = StartState::NotStarted;
}

}  // namespace

Result<void> OpenCopiesRegistry(const std::filesystem::path& folder)
{
    auto registry = std::make_unique<InstanceRegistry>(folder);
    if (Result<void> usable = registry->Usable(); !usable)
        return usable;
    // The start begins here, whatever the process did before without a
    // registry: a wait then (which ends any start) must not let this start
    // look for a running copy without the start lock.
    ForgetCopies();
    g_registry = std::move(registry);
    SetTopLevelObserver(PublishTopLevel);
    for (HWND handle : Windows().TopLevelWindows())
        PublishTopLevel(handle, Windows().Find(handle));
    return {};
}

void CloseCopiesRegistry()
{
    SetTopLevelObserver(nullptr);
    g_registry.reset();
    ForgetCopies();
}

void EndStart()
{
    if (g_start == StartState::Holding && g_registry)
        g_registry->ReleaseStartLock();
    g_start = StartState::Over;
}

HWND FindRemoteWindow(std::u16string_view className, std::u16string_view title)
{
    if (!g_registry)
        return nullptr;
    if (g_start == StartState::NotStarted) {
        g_start = StartState::Holding;
        // A start stopped while it waits goes on without the lock, and its
        // stop, left pending, ends it in order at its first wait.
        if (!g_registry->HoldStartLock(kStartLockWait) && !StopSignalPending())
            WriteToStandardError("pellworth: device: another copy has been starting for " +
                                  std::to_string(kStartLockWait.count()) +
                                  " s; this one looks for it without waiting longer\n");
    }
    std::optional<RemoteWindow> found = g_registry->Find(className, title);
    if (!found)
        return nullptr;
    // The same window found again keeps the handle it was given.
    for (const auto& [value, window] : g_remoteHandles)
        if (window == *found)
            return reinterpret_cast<HWND>(value);
    uintptr_t value = g_nextRemoteHandle;
    g_nextRemoteHandle += 0x10;
    g_remoteHandles.emplace(value, *found);
    return reinterpret_cast<HWND>(value);
}

bool RequestRemoteActivation(HWND remote, bool withLastActivePopup)
{
    auto it = g_remoteHandles.find(reinterpret_cast<uintptr_t>(remote));
    if (!g_registry || it == g_remoteHandles.end())
        return false;
    return static_cast<bool>(HandOverTo(it->second, withLastActivePopup, false).outcome);
}

bool PublishNewTopLevel(HWND handle, std::u16string_view className, std::u16string_view title)
{
    if (!g_registry)
        return true;
    const auto value = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
    // A copy that ends before it answers leaves its names free: claimed again.
    constexpr int kAttempts = 3;
    for (int attempt = 1;; ++attempt) {
        InstanceRegistry::PublishOutcome outcome = g_registry->Publish(value, className, title);
        if (outcome.result != InstanceRegistry::PublishOutcome::Result::Taken) {
            TellIfUnpublished(outcome);
            EndStart();
            return true;
        }
        // Nobody asked here, so the device asks as a start that found the
        // copy would: for what the copy shows last, its error box say. The
        // last hand-over is kept, so that the start says it never ran.
        if (HandOverTo(outcome.holder, true, true).outcome.result != InstanceRegistry::HandOver::Result::Gone ||
            attempt == kAttempts)
            return false;
        g_handOver.reset();
    }
}

std::optional<HandOverAttempt> LastHandOver() { return g_handOver; }

std::optional<pid_t> CopyAskedToFront()
{
    if (g_handOver && g_handOver->outcome)
        return g_handOver->pid;
    return std::nullopt;
}

void StartAgain()
{
    g_handOver.reset();
    g_remoteHandles.clear();
    if (g_start == StartState::Over)
        g_start = StartState::NotStarted;
}

uint64_t RemoteActivationCount() { return g_remoteActivations; }

int RemoteRequestFd() { return g_registry ? g_registry->RequestFd() : -1; }

void HandleRemoteRequests()
{
    if (!g_registry)
        return;
    for (InstanceRegistry::ActivationRequest& request : g_registry->TakeActivationRequests()) {
        auto handle = reinterpret_cast<HWND>(static_cast<uintptr_t>(request.Handle()));
        const Window* window = Windows().Find(handle);
        // Only a published top-level window of ours may be asked for.
        if (window && !window->parent && !window->owner) {
            if (request.What() == InstanceRegistry::ComesForward::LastActivePopup)
                RestoreToFront(handle);
            else
                BringToFront(handle);
            g_remoteActivations++;
            request.Answer(true);
        }
    }
}

}  // namespace host

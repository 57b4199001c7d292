// A program started by the driver, as a desktop starts one: by its path, with
// no console and no handles of the driver's. Ended if it is still running
// when the object goes.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

class ChildProcess {
public:
    // Nullopt, with the reason in *problem, if it could not be started.
    static std::optional<ChildProcess> Start(const std::wstring& path, std::string* problem);

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    DWORD Id() const { return id_; }
    bool Running() const;

    // The exit code once it has ended, or nullopt if it is still running
    // after the wait.
    std::optional<DWORD> WaitForExit(DWORD milliseconds);

private:
    ChildProcess(HANDLE process, DWORD id) : process_(process), id_(id) {}

    HANDLE process_;
    DWORD id_;
};

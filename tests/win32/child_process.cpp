#include "child_process.h"

#include <utility>
#include <vector>

std::optional<ChildProcess> ChildProcess::Start(const std::wstring& path, std::string* problem)
{
    // CreateProcessW may write into the command line.
    std::wstring quoted = L"\"" + path + L"\"";
    std::vector<wchar_t> commandLine(quoted.begin(), quoted.end());
    commandLine.push_back(L'\0');

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION started{};
    // Wine now and then fails to make a process with ERROR_INTERNAL_ERROR,
    // before the program has run a line (seen once in some hundreds of
    // starts, with nothing else running wrong); that failure alone is tried
    // once more after a pause, and a second one is reported as any other.
    BOOL made = FALSE;
    for (int attempt = 0; attempt < 2 && !made; attempt++) {
        if (attempt > 0)
            Sleep(200);
        std::vector<wchar_t> line = commandLine;
        made = CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                              &started);
        if (!made && GetLastError() != ERROR_INTERNAL_ERROR)
            break;
    }
    if (!made) {
        if (problem)
            *problem = "CreateProcessW failed, error " + std::to_string(GetLastError());
        return std::nullopt;
    }
    CloseHandle(started.hThread);
    return ChildProcess(started.hProcess, started.dwProcessId);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : process_(std::exchange(other.process_, nullptr)), id_(other.id_)
{
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept
{
    std::swap(process_, other.process_);
    std::swap(id_, other.id_);
    return *this;
}

ChildProcess::~ChildProcess()
{
    if (!process_)
        return;
    if (Running()) {
        TerminateProcess(process_, 1);
        WaitForSingleObject(process_, 5000);
    }
    CloseHandle(process_);
}

bool ChildProcess::Running() const { return WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }

std::optional<DWORD> ChildProcess::WaitForExit(DWORD milliseconds)
{
    if (WaitForSingleObject(process_, milliseconds) != WAIT_OBJECT_0)
        return std::nullopt;
    DWORD code = 0;
    if (!GetExitCodeProcess(process_, &code))
        return std::nullopt;
    return code;
}

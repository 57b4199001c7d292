// Placeholder until the copies' registry is wired in.
#include "remote_windows.h"

namespace host {
bool OpenCopiesRegistry(const std::filesystem::path&, std::string*) { return false; }
void CloseCopiesRegistry() {}
HWND FindRemoteWindow(std::u16string_view, std::u16string_view) { return nullptr; }
bool RequestRemoteActivation(HWND) { return false; }
int RemoteRequestFd() { return -1; }
void HandleRemoteRequests() {}
}  // namespace host

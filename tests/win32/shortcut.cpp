/*
 * Loads the shortcut into the shell's link object and asks it for the stored path. Each call
 * depends on the one before, so the first failure ends the chain with its reason in *problem. COM
 * is started and stopped on the calling thread within the one call.
 */
#include "shortcut.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

namespace {

// One COM interface pointer, released when it goes.
template <typename Interface>
class ComRef {
public:
    ComRef() = default;
    // A copy would release the same reference a second time.
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef()
    {
        if (pointer_)
            pointer_->Release();
    }
    // For calls that hand back a new reference; it must still be empty then, as the old pointer is
    // overwritten without a release.
    Interface** Out() { return &pointer_; }
    Interface* operator->() const { return pointer_; }

private:
    Interface* pointer_ = nullptr;
};

std::string Failed(const char* call, HRESULT result)
{
    return std::string(call) + " failed, HRESULT " + std::to_string(static_cast<unsigned long>(result));
}

}  // namespace

std::optional<std::wstring> ShortcutTarget(const std::wstring& shortcut, std::string* problem)
{
    // S_FALSE, for a thread where COM is already running, passes this test and still needs the
    // matching CoUninitialize below.
    const HRESULT initialised = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(initialised)) {
        *problem = Failed("CoInitializeEx", initialised);
        return std::nullopt;
    }
    std::optional<std::wstring> target;
    {
        // The inner block releases both pointers before CoUninitialize runs.
        ComRef<IShellLinkW> link;
        ComRef<IPersistFile> file;
        HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                          reinterpret_cast<void**>(link.Out()));
        if (FAILED(result)) {
            *problem = Failed("CoCreateInstance(CLSID_ShellLink)", result);
        } else if (FAILED(result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.Out())))) {
            *problem = Failed("QueryInterface(IPersistFile)", result);
        } else if (FAILED(result = file->Load(shortcut.c_str(), STGM_READ))) {
            *problem = Failed("IPersistFile::Load", result);
        } else {
            wchar_t path[MAX_PATH] = {};
            result = link->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH);
            // GetPath can succeed with an empty path, for a link to something that is not a file,
            // so that counts as failure too.
            if (FAILED(result) || path[0] == L'\0')
                *problem = Failed("IShellLinkW::GetPath", result);
            else
                target = path;
        }
    }
    CoUninitialize();
    return target;
}

// SHCreateMenuBar: the soft-key bar, built from the program's RCDATA record
// (read by the same parser as on the host device) and its string table.
#include "desktop_services.h"
#include "soft_key_bar.h"
#include "soft_key_record.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace {

constexpr int kLongestLabel = 64;

std::span<const std::byte> ResourceData(HINSTANCE module, UINT id)
{
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), RT_RCDATA);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data)
        return {};
    return {static_cast<const std::byte*>(data), SizeofResource(module, found)};
}

// The text up to the first NUL: the resource compiler counts an explicit "\0"
// in the entry's length.
std::wstring LoadLabel(HINSTANCE module, UINT id)
{
    WCHAR label[kLongestLabel] = {};
    const int length = LoadStringW(module, id, label, kLongestLabel);
    return std::wstring(label, static_cast<std::size_t>(std::max(length, 0))).c_str();
}

}  // namespace

BOOL WINAPI SHCreateMenuBar(SHMENUBARINFO* pmbi)
{
    if (!pmbi || pmbi->cbSize != sizeof(SHMENUBARINFO) || !IsWindow(pmbi->hwndParent)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }

    // A Smartphone's bar has no images: nBmpId and cBmpImages "must be 0 or
    // the call to create the control will fail" (SHMENUBARINFO on
    // Smartphone: https://msdn.microsoft.com/en-us/library/ms911967.aspx).
    if (pmbi->nBmpId != 0 || pmbi->cBmpImages != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<desktop::SoftKey> keys;
    if (!(pmbi->dwFlags & SHCMBF_EMPTYBAR)) {
        const std::span<const std::byte> data = ResourceData(pmbi->hInstRes, static_cast<WORD>(pmbi->nToolBarId));
        DWORD error = 0;
        const std::optional<softkey::SoftKeyBarRecord> record = softkey::ReadSoftKeyBar(data, error);
        if (!record) {
            SetLastError(error);
            return FALSE;
        }
        for (const softkey::SoftKeyButton& button : record->buttons) {
            keys.push_back({button.command, LoadLabel(pmbi->hInstRes, button.labelId),
                            (button.state & TBSTATE_ENABLED) != 0});
        }
    }

    HWND bar = desktop::CreateSoftKeyBar(GetAncestor(pmbi->hwndParent, GA_ROOT), keys);
    if (!bar)
        return FALSE;
    pmbi->hwndMB = bar;
    return TRUE;
}

// SHCreateMenuBar: the Smartphone shell's soft-key bar, built from the
// program's RCDATA record and its string table.
#include "host/controls/soft_key_bar.h"
#include "host/base/call_record.h"
#include "host/base/phone.h"
#include "host/resources/module.h"
#include "host/windows/window_manager.h"
#include "soft_key_record.h"

namespace {

constexpr WORD kRcData = 10;

// Gives an empty label when the string cannot be loaded. Text without an embedded NUL is kept
// whole, since substr accepts npos as its length.
std::u16string LoadLabel(HINSTANCE instance, WORD id)
{
    WCHAR label[64];
    int length = LoadStringW(instance, id, label, static_cast<int>(std::size(label)));
    std::u16string text(label, static_cast<size_t>(length > 0 ? length : 0));
    // The table stores its terminating NUL as part of the entry.
    return text.substr(0, text.find(u'\0'));
}

}  // namespace

namespace {
BOOL ServeSHCreateMenuBar(SHMENUBARINFO* pmbi)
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
    if (host::Phone().failures.softKeyBar) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }

    std::vector<host::SoftKey> keys;
    if (!(pmbi->dwFlags & SHCMBF_EMPTYBAR)) {
        auto data = host::FindResourceData(pmbi->hInstRes, kRcData, static_cast<WORD>(pmbi->nToolBarId));
        DWORD error = 0;
        std::optional<softkey::SoftKeyBarRecord> record = softkey::ReadSoftKeyBar(data, error);
        if (!record) {
            SetLastError(error);
            return FALSE;
        }
        for (const softkey::SoftKeyButton& button : record->buttons) {
            keys.push_back(host::SoftKey{button.command, LoadLabel(pmbi->hInstRes, button.labelId),
                                         (button.state & TBSTATE_ENABLED) != 0});
        }
    }

    HWND bar = host::CreateSoftKeyBar(host::Windows().TopLevelOf(pmbi->hwndParent), std::move(keys),
                                      (pmbi->dwFlags & SHCMBF_HIDDEN) != 0);
    if (!bar)
        return FALSE;
    pmbi->hwndMB = bar;
    return TRUE;
}
}  // namespace

BOOL WINAPI SHCreateMenuBar(SHMENUBARINFO* pmbi)
{
    static const SHMENUBARINFO none{};
    const SHMENUBARINFO& info = pmbi ? *pmbi : none;
    host::ApiCall call("SHCreateMenuBar", info.cbSize, info.hwndParent, info.dwFlags, info.nToolBarId, info.hInstRes,
                          info.nBmpId, info.cBmpImages, info.clrBk);
    return call.Returns(ServeSHCreateMenuBar(pmbi));
}

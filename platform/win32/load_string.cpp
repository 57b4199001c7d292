// LoadStringW with the device's null-buffer form.
//
// The device returns the string's address as the int result. On 64-bit
// Windows the image's string table may lie anywhere (the image base is above
// 4 GiB and address randomisation moves it), so an int cannot carry a pointer
// into it. Rather than pinning the image low (which would mean giving up
// address randomisation and still trusting the loader), the layer copies the
// module's string tables once into read-only memory that it allocates below
// 2^31, block by block as the image holds them: each of a block's sixteen
// entries as its length word and that many units, an absent one as a length
// of 0, and nothing added. As on the device, an entry compiled with its own
// "\0" reads as a NUL-terminated string, and one compiled without reads on
// into the entries after it.
#include "desktop_services.h"
#include "int_addressable_memory.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace {

constexpr UINT kEntriesPerBlock = 16;

// A function of the system's calling convention (on 32-bit Windows a
// lambda's is not), collecting the numbered blocks.
BOOL CALLBACK CollectBlock(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR found)
{
    if (IS_INTRESOURCE(name))
        reinterpret_cast<std::vector<UINT>*>(found)->push_back(static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name)));
    return TRUE;
}

// The RT_STRING blocks of a module; block N holds ids 16 * (N - 1) to 16 * N - 1.
std::vector<UINT> StringBlocks(HMODULE module)
{
    std::vector<UINT> blocks;
    EnumResourceNamesW(module, RT_STRING, CollectBlock, reinterpret_cast<LONG_PTR>(&blocks));
    return blocks;
}

// One module's strings, copied where an int can point to them.
class ResidentStrings {
public:
    explicit ResidentStrings(HMODULE module)
    {
        std::vector<WCHAR> units;
        std::map<UINT, std::size_t> offsets;
        for (UINT block : StringBlocks(module)) {
            if (block == 0)
                continue;  // no ids come before the first block
            for (UINT id = (block - 1) * kEntriesPerBlock; id < block * kEntriesPerBlock; ++id) {
                // The desktop's own form finds the entry, in the language
                // the system picks for the thread, with its length.
                const WCHAR* text = nullptr;
                const int length = LoadStringW(module, id, reinterpret_cast<LPWSTR>(&text), 0);
                const bool present = length > 0 && text;
                units.push_back(static_cast<WCHAR>(present ? length : 0));
                if (!present)
                    continue;
                offsets[id] = units.size();
                units.insert(units.end(), text, text + length);
            }
        }
        if (units.empty())
            return;
        copy_ = desktop::IntAddressableMemory::Allocate(units.size() * sizeof(WCHAR));
        if (!copy_) {
            placed_ = false;
            return;
        }
        auto* base = static_cast<WCHAR*>(copy_->Address());
        std::copy(units.begin(), units.end(), base);
        copy_->MakeReadOnly();
        for (const auto& [id, offset] : offsets)
            texts_[id] = base + offset;
    }

    // Null if the module has no such string.
    const WCHAR* Find(UINT id) const
    {
        const auto found = texts_.find(id);
        return found == texts_.end() ? nullptr : found->second;
    }

    // False if the module has strings but no low memory could be had for them.
    bool Placed() const { return placed_; }

private:
    std::optional<desktop::IntAddressableMemory> copy_;
    bool placed_ = true;
    std::map<UINT, const WCHAR*> texts_;
};

// One copy a module, made on its first use and kept for the process: the
// program holds on to the pointers.
const ResidentStrings& StringsOf(HMODULE module)
{
    static std::mutex mutex;
    static std::map<HMODULE, std::unique_ptr<ResidentStrings>> modules;
    const std::lock_guard lock(mutex);
    std::unique_ptr<ResidentStrings>& strings = modules[module];
    if (!strings)
        strings = std::make_unique<ResidentStrings>(module);
    return *strings;
}

}  // namespace

int WINAPI DeviceLoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax)
{
    if (lpBuffer)
        return LoadStringW(hInstance, uID, lpBuffer, cchBufferMax);

    // The device's form: the result is the pointer, whatever the size.
    const ResidentStrings& strings = StringsOf(hInstance);
    if (const WCHAR* text = strings.Find(uID))
        return static_cast<int>(reinterpret_cast<std::uintptr_t>(text));
    // Without the low copy no int could carry the pointer, so the answer is "none".
    SetLastError(strings.Placed() ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_NOT_ENOUGH_MEMORY);
    return 0;
}

// LoadStringW as the device does it. String id N is entry N % 16 of the
// RT_STRING resource numbered N / 16 + 1; each entry is a length word and that
// many UTF-16 units, and an empty entry has length 0.
//
// The device's own form, a null buffer, returns the pointer to the string as
// the int result. An int holds a pointer only if the pointer is below 2^31, so
// the host serves every string from a read-only copy of the module's string
// tables, placed in the low 2 GiB where it can be. The copy keeps each block
// as the device stores it: every entry's length word followed by exactly its
// units, nothing added. An entry is NUL-terminated only if the resource
// script gave it a "\0"; one without reads on into the next entry's length
// word and text, on the host as on the device. One NUL closes the whole copy,
// so such a read ends inside it.
#include "device.h"
#include "host/base/call_record.h"
#include "host/resources/module.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace {

constexpr WORD kStringTableType = 6;  // RT_STRING
constexpr std::size_t kEntriesPerBlock = 16;
constexpr std::uintptr_t kIntAddressLimit = std::uintptr_t{1} << 31;

// A private anonymous mapping every address of which fits a positive int.
class IntAddressableMemory {
public:
    // Nullopt if no such memory can be had.
    static std::optional<IntAddressableMemory> Map(std::size_t bytes)
    {
        const std::size_t size = RoundToPages(bytes);
        if constexpr (sizeof(void*) <= sizeof(int)) {
            // Every address of a 32-bit process round-trips through an int.
            return Accept(mmap(nullptr, size, kProtection, kFlags, -1, 0), size, false);
        } else {
#if defined(__x86_64__) && defined(MAP_32BIT)
            // The kernel's own way to map within the first 2 GiB.
            if (auto low = Accept(mmap(nullptr, size, kProtection, kFlags | MAP_32BIT, -1, 0), size, true))
                return low;
#endif
            // Elsewhere only a hint can ask for a low address; the kernel
            // honours it when that range is free, so try a few and keep the
            // first that lands low enough.
            for (std::uintptr_t hint = 0x10000000; hint < kIntAddressLimit; hint += 0x10000000) {
                if (auto low = Accept(mmap(reinterpret_cast<void*>(hint), size, kProtection, kFlags, -1, 0), size, true))
                    return low;
            }
            return std::nullopt;
        }
    }

    IntAddressableMemory(IntAddressableMemory&& other) noexcept
        : address_(std::exchange(other.address_, nullptr)), size_(std::exchange(other.size_, 0))
    {
    }
    IntAddressableMemory& operator=(IntAddressableMemory&& other) noexcept
    {
        std::swap(address_, other.address_);
        std::swap(size_, other.size_);
        return *this;
    }
    IntAddressableMemory(const IntAddressableMemory&) = delete;
    IntAddressableMemory& operator=(const IntAddressableMemory&) = delete;
    ~IntAddressableMemory()
    {
        if (address_)
            munmap(address_, size_);
    }

    void* Address() const { return address_; }

    // What the program receives points into the resource, which it must not
    // write; a write faults as it would on the device.
    void MakeReadOnly() { mprotect(address_, size_, PROT_READ); }

private:
    static constexpr int kProtection = PROT_READ | PROT_WRITE;
    // Not MAP_POPULATE: the copy's first write faults its page in for less
    // than the kernel's populating takes (measured, paired whole runs).
    static constexpr int kFlags = MAP_PRIVATE | MAP_ANONYMOUS;

    IntAddressableMemory(void* address, std::size_t size) : address_(address), size_(size) {}

    static std::size_t RoundToPages(std::size_t bytes)
    {
        const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        return std::max<std::size_t>(1, (bytes + page - 1) / page) * page;
    }

    static std::optional<IntAddressableMemory> Accept(void* address, std::size_t size, bool mustBeLow)
    {
        if (address == MAP_FAILED)
            return std::nullopt;
        const auto end = reinterpret_cast<std::uintptr_t>(address) + size;
        if (mustBeLow && end > kIntAddressLimit) {
            munmap(address, size);
            return std::nullopt;
        }
        return IntAddressableMemory(address, size);
    }

    void* address_;
    std::size_t size_;
};

// The string tables of one module, copied once, block after block, each entry
// as its length word and its units.
class StringTables {
public:
    struct Entry {
        const WCHAR* text;  // NUL-terminated only if the image stores the NUL
        WORD length;        // as the image stores it; counts a NUL written into the text
    };

    explicit StringTables(const host::ResourceFile& module)
    {
        std::vector<WCHAR> units;
        for (const host::ResourceEntry& resource : module.Entries()) {
            const auto* type = std::get_if<std::uint16_t>(&resource.type);
            const auto* block = std::get_if<std::uint16_t>(&resource.name);
            if (!type || *type != kStringTableType || !block || *block == 0 || blocks_.contains(*block))
                continue;
            // Find picks the block's English (United States) version, if any.
            CopyBlock(module.FindData(kStringTableType, *block), blocks_[*block], units);
        }
        if (!units.empty())
            units.push_back(0);
        PlaceCopy(units);
    }

    // Nothing for an id whose entry is missing or empty.
    std::optional<Entry> Find(UINT id) const
    {
        if (id > 0xFFFF)
            return std::nullopt;  // resource ids are 16-bit: no table holds it
        const auto block = blocks_.find(static_cast<WORD>(id / kEntriesPerBlock + 1));
        if (block == blocks_.end())
            return std::nullopt;
        const Slot& slot = block->second[id % kEntriesPerBlock];
        if (slot.length == 0)
            return std::nullopt;
        return Entry{base_ + slot.offset, slot.length};
    }

    // Whether the copy lies where an int can point to it.
    bool IntAddressable() const { return low_.has_value(); }

private:
    struct Slot {
        std::size_t offset = 0;  // of the text in the copy, in units
        WORD length = 0;
    };
    using Block = std::array<Slot, kEntriesPerBlock>;

    // The block's entries as stored, up to any damage: a block that ends
    // early, or an entry that claims more units than the block holds, leaves
    // that entry and the ones after it empty, and out of the copy.
    static void CopyBlock(std::span<const std::byte> data, Block& block, std::vector<WCHAR>& units)
    {
        auto word = [&data](std::size_t offset) {
            return static_cast<WORD>(std::to_integer<unsigned>(data[offset]) |
                                     std::to_integer<unsigned>(data[offset + 1]) << 8);
        };
        std::size_t position = 0;
        for (Slot& slot : block) {
            if (data.size() - position < 2)
                return;
            const WORD length = word(position);
            position += 2;
            if (length > (data.size() - position) / 2)
                return;
            units.push_back(static_cast<WCHAR>(length));
            if (length != 0)
                slot = Slot{units.size(), length};
            for (WORD i = 0; i < length; ++i, position += 2)
                units.push_back(static_cast<WCHAR>(word(position)));
        }
    }

    // Into low memory if the host can have it, else kept on the heap, where
    // the copying forms still work.
    void PlaceCopy(std::vector<WCHAR>& units)
    {
        if (!units.empty())
            low_ = IntAddressableMemory::Map(units.size() * sizeof(WCHAR));
        if (low_) {
            auto* copy = static_cast<WCHAR*>(low_->Address());
            std::uninitialized_copy(units.begin(), units.end(), copy);
            low_->MakeReadOnly();
            base_ = copy;
        } else {
            heap_ = std::move(units);
            base_ = heap_.data();
        }
    }

    std::map<WORD, Block> blocks_;
    std::optional<IntAddressableMemory> low_;
    std::vector<WCHAR> heap_;
    const WCHAR* base_ = nullptr;
};

// One copy a module, made on the first call for it; modules live for the
// process, and so do their copies, since the program keeps the pointers: to
// the process's very end, never destroyed (the kernel takes the memory back
// at its exit, with no unmapping of its own).
class StringTableCache {
public:
    const StringTables* For(HINSTANCE instance)
    {
        const host::ResourceFile* module = host::FindModule(instance);
        if (!module)
            return nullptr;
        const std::lock_guard lock(mutex_);
        auto [entry, inserted] = tables_.try_emplace(instance, nullptr);
        if (inserted)
            entry->second = std::make_unique<StringTables>(*module);
        return entry->second.get();
    }

private:
    std::mutex mutex_;
    std::map<HINSTANCE, std::unique_ptr<StringTables>> tables_;
};

StringTableCache& Cache()
{
    static StringTableCache& cache = *new StringTableCache;
    return cache;
}

}  // namespace

namespace {
int ServeLoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax)
{
    const StringTables* tables = Cache().For(hInstance);
    if (!tables) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return 0;
    }
    if (lpBuffer && cchBufferMax < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::optional<StringTables::Entry> entry = tables->Find(uID);
    if (!entry) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }

    if (!lpBuffer) {
        // The device's form: the result is the pointer, whatever the size.
        // Without low memory no int can carry it, so the answer is "none".
        if (!tables->IntAddressable()) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        return static_cast<int>(reinterpret_cast<std::uintptr_t>(entry->text));
    }
    if (cchBufferMax == 0) {
        // The desktop form: the buffer holds a pointer, the result is the length.
        std::memcpy(lpBuffer, &entry->text, sizeof entry->text);
        return entry->length;
    }
    // Room for a NUL after what is copied; a buffer of one unit has none for
    // text, and is left as it was.
    const int copied = std::min<int>(entry->length, cchBufferMax - 1);
    if (copied == 0)
        return 0;
    std::copy_n(entry->text, copied, lpBuffer);
    lpBuffer[copied] = 0;
    return copied;
}
}  // namespace

int WINAPI LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax)
{
    host::ApiCall call("LoadStringW", hInstance, uID, lpBuffer, cchBufferMax);
    return call.Returns(ServeLoadStringW(hInstance, uID, lpBuffer, cchBufferMax));
}

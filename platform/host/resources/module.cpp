// The process's modules. A handle is a multiple of 0x10000, like a module's
// load address on the device: even, never null, and within 32 bits.
#include "host/resources/module.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <mutex>

namespace host {

namespace {

constexpr std::uintptr_t kHandleSpacing = 0x10000;

class ModuleTable {
public:
    Result<HINSTANCE> Load(std::span<const std::byte> image)
    {
        Result<ResourceFile> read = ResourceFile::Read(image);  // outside the lock
        if (!read)
            return read.Error();
        ResourceFile& parsed = *read;
        const std::lock_guard lock(mutex_);
        for (std::size_t index = 0; index < modules_.size(); ++index) {
            if (std::ranges::equal(modules_[index].Image(), parsed.Image()))
                return HandleOf(index);
        }
        modules_.push_back(std::move(parsed));
        return HandleOf(modules_.size() - 1);
    }

    const ResourceFile* Find(HINSTANCE instance) const
    {
        const auto value = reinterpret_cast<std::uintptr_t>(instance);
        if (value == 0 || value % kHandleSpacing != 0)
            return nullptr;
        const std::lock_guard lock(mutex_);
        const std::uintptr_t index = value / kHandleSpacing - 1;
        // A deque never moves its elements, so the record outlives the lock.
        return index < modules_.size() ? &modules_[index] : nullptr;
    }

private:
    static HINSTANCE HandleOf(std::size_t index)
    {
        return reinterpret_cast<HINSTANCE>((index + 1) * kHandleSpacing);
    }

    mutable std::mutex mutex_;
    std::deque<ResourceFile> modules_;
};

ModuleTable& Modules()
{
    static ModuleTable table;
    return table;
}

}  // namespace

Result<HINSTANCE> LoadModule(std::span<const std::byte> image) { return Modules().Load(image); }

const ResourceFile* FindModule(HINSTANCE instance) { return Modules().Find(instance); }

std::span<const std::byte> FindResourceData(HINSTANCE instance, WORD type, WORD id)
{
    const ResourceFile* module = FindModule(instance);
    return module ? module->FindData(type, id) : std::span<const std::byte>();
}

}  // namespace host

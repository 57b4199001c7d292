// Instance handles: each stands for one registered resource image, as a
// module's handle stands for its executable file on the device. Start-up
// registers the program's image and passes the handle to WinMain; the
// resource calls (LoadStringW, SHCreateMenuBar) find the image through it.
#pragma once

#include "device.h"
#include "host/resources/resource_file.h"

#include <span>

namespace host {

// Parses the image once and returns its handle: even, never null, and the
// same handle for the same bytes registered again. A malformed image fails
// as ResourceFile::Read says. Modules live for the process.
Result<HINSTANCE> LoadModule(std::span<const std::byte> image);

// The module's resources; null for a handle LoadModule did not return.
const ResourceFile* FindModule(HINSTANCE instance);

// The data of the module's resource of that numeric type and id (English
// (United States) preferred); empty if there is none or the handle is unknown.
std::span<const std::byte> FindResourceData(HINSTANCE instance, WORD type, WORD id);

}  // namespace host

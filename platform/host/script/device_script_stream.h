// The device-script parser over a stream, for callers that have one (the
// tests, the fuzz targets). The program reads its script whole and parses the
// bytes, so that it needs no streams.
#pragma once

#include "host/script/device_script.h"

#include <istream>

namespace host {

// Reads `in` only as far as the parser asks.
Result<DeviceScript> ParseDeviceScript(std::istream& in);

}  // namespace host

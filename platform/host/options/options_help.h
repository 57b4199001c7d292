// What --help and --version print.
#pragma once

#include <string>

namespace host {

// The --help text: usage, each option, and the device script's format.
std::string DeviceOptionsHelp();

// The --version line, "pellworth" and the project's version.
std::string DeviceVersionLine();

}  // namespace host

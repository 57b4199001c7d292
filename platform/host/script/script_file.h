// A device script's bytes, read whole before anything runs: from a file, a
// pipe or process substitution, or standard input. Whatever stands in the
// way (no such file, a folder, no permission, a read error part-way) comes
// back as a message naming the script and the reason.
#pragma once

#include <string>
#include <variant>

namespace host {

struct ScriptFileError {
    std::string message;  // "cannot read the device script NAME: REASON"
};

// "-" reads standard input.
std::variant<std::string, ScriptFileError> ReadScriptFile(const std::string& path);

}  // namespace host

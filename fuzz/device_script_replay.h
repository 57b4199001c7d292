// The device-script parser over arbitrary bytes: whatever the file holds,
// the parser gives a script or one error, and either one agrees with the
// file's lines.
#pragma once

#include "host/script/device_script.h"
#include "host/script/device_script_stream.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <sstream>
#include <string>
#include <variant>

namespace fuzz {

// Empty when the parser's answer is sound, else what is wrong with it.
inline std::string ReplayDeviceScript(std::span<const std::uint8_t> input)
{
    const std::string bytes(input.begin(), input.end());
    const auto parsed = host::ParseDeviceScript(std::string_view(bytes));

    // A line is counted even when the file ends without its LF.
    const auto lines = static_cast<long long>(std::ranges::count(bytes, '\n')) +
                       ((bytes.empty() || bytes.back() == '\n') ? 0 : 1);

    if (!parsed) {
        // "line N: " and what is wrong with it.
        const std::string& shown = parsed.Error().message;
        long long line = 0;
        std::size_t at = 5;
        if (shown.rfind("line ", 0) != 0)
            return "error shown as \"" + shown + "\"";
        while (at < shown.size() && shown[at] >= '0' && shown[at] <= '9' && line <= lines)
            line = line * 10 + (shown[at++] - '0');
        if (at == 5 || shown.compare(at, 2, ": ") != 0)
            return "error shown as \"" + shown + "\"";
        if (line < 1 || line > lines)
            return "error on line " + std::to_string(line) + " of a file of " + std::to_string(lines) + " lines";
        if (at + 2 == shown.size())
            return "error without a message on line " + std::to_string(line);
        return {};
    }

    const host::DeviceScript& script = *parsed;
    int previous = 0;
    std::size_t typedSoFar = 0;
    for (const host::ScriptEvent& event : script.events) {
        if (event.line <= previous || event.line > lines)
            return "event on line " + std::to_string(event.line) + " after line " + std::to_string(previous) +
                   " of " + std::to_string(lines);
        previous = event.line;
        if (event.kind == host::ScriptEvent::Kind::Type) {
            // Each text follows the one before in the typed text, none empty.
            if (event.textStart != typedSoFar || event.textLength == 0 ||
                event.textLength > script.typed.size() - event.textStart)
                return "type event's text at " + std::to_string(event.textStart) + " (+" +
                       std::to_string(event.textLength) + ") where " + std::to_string(typedSoFar) +
                       " was next, typed text of " + std::to_string(script.typed.size());
            typedSoFar += event.textLength;
        }
        if (event.kind == host::ScriptEvent::Kind::Key) {
            constexpr UINT kKeys[] = {VK_HOME, VK_END, VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, VK_BACK, VK_RETURN, VK_DELETE};
            if (std::ranges::find(kKeys, event.virtualKey) == std::end(kKeys))
                return "key event with virtual key " + std::to_string(event.virtualKey);
        }
    }

    if (typedSoFar != script.typed.size())
        return "the typed text holds " + std::to_string(script.typed.size()) + " units, its events " +
               std::to_string(typedSoFar);

    // The same bytes parse the same way again, from a stream: the parser
    // keeps no state, and reads a stream as it reads bytes held whole.
    std::istringstream again(bytes);
    const auto reparsed = host::ParseDeviceScript(again);
    if (!reparsed || *reparsed != script)
        return "a second parse of the same bytes, from a stream, differs";
    return {};
}

}  // namespace fuzz

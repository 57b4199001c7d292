// The device script: what happens to the headless device, one event a line,
// on its virtual clock. Parsing only; the player acts on the events.
#pragma once

#include "device.h"
#include "host/base/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host {

// Kept small: a script of short lines holds some 200,000 of them, and a
// type line's text is kept apart, in the script's one run of typed text.
struct ScriptEvent {
    enum class Kind : uint8_t { Power, Wait, PressLeft, PressRight, Type, Key, Sleep, Show, Close };
    Kind kind = Kind::Show;
    BYTE acLineStatus = 0, batteryLifePercent = 0;  // Power
    // Key: VK_HOME, VK_END, VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, VK_BACK, VK_RETURN or VK_DELETE
    BYTE virtualKey = 0;
    int line = 0;          // 1-based line number in the file
    uint32_t minutes = 0;  // Wait
    uint32_t sleepMs = 0;  // Sleep
    // Type: where its text stands in DeviceScript::typed (DeviceScript::TextOf)
    uint32_t textStart = 0, textLength = 0;

    bool operator==(const ScriptEvent&) const = default;
};

struct DeviceScript {
    std::optional<std::pair<BYTE, BYTE>> startReading;  // the last power line of the prologue, if any
    bool failSoftKeys = false, failView = false, failClass = false, failWindow = false;
    std::vector<ScriptEvent> events;  // everything after the prologue, in order
    std::u16string typed;             // the type lines' texts, one after another

    // What a type event types.
    std::u16string_view TextOf(const ScriptEvent& event) const
    {
        return std::u16string_view(typed).substr(event.textStart, event.textLength);
    }

    bool operator==(const DeviceScript&) const = default;
};

// The longest line a script may have, not counting its LF or CR LF.
inline constexpr std::size_t kMaxScriptLineBytes = 4096;

// Where the parser reads a script from, a byte at a time: it never asks for
// more than the line it is on, so an endless line is refused at its limit.
class ScriptBytes {
public:
    virtual ~ScriptBytes() = default;
    virtual std::optional<char> Next() = 0;  // nothing at the end
    virtual bool AtEnd() = 0;
};

// Reads the whole script, a line at a time, and stops at the first bad line:
// a script with any bad line is not run at all, and the failure's message
// names the line ("line N: ...").
Result<DeviceScript> ParseDeviceScript(ScriptBytes& bytes);
// A script read whole, as the start-up code does.
Result<DeviceScript> ParseDeviceScript(std::string_view bytes);

}  // namespace host

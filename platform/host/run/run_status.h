// The exit statuses the device gives a run itself; otherwise a run ends with
// the program's own. The manual page lists them all.
#pragma once

namespace host {

// --device-refresh found no status-bar run to ask.
inline constexpr int kNothingRefreshedStatus = 1;
// The device cannot start: a bad option or script, an unusable registry,
// damaged resources, a terminal that cannot be drawn on.
inline constexpr int kDeviceErrorStatus = 2;
// The run was ended because its output could not be written.
inline constexpr int kOutputErrorStatus = 3;
// A running copy was found but did not answer: nothing runs, nothing came
// to the front.
inline constexpr int kNoAnswerStatus = 4;

}  // namespace host

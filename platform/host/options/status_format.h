// How a status-bar run writes its lines (--device-status-format): a JSON
// object each, the short text alone, or i3blocks' own JSON members.
#pragma once

namespace host {

enum class StatusFormat { Json, Plain, I3blocks };

}  // namespace host

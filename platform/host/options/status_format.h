// How a status-bar run writes its lines (--device-status-format): a JSON
// object each, or the short text alone.
#pragma once

namespace host {

enum class StatusFormat { Json, Plain };

}  // namespace host

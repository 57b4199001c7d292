// A power reading in test failures: every field, by name. Every test that
// compares readings includes this, so that GoogleTest prints them one way.
#pragma once

#include "host/power/power_source.h"

#include <iosfwd>

namespace host {

std::ostream& operator<<(std::ostream& out, const PowerReading& reading);

}  // namespace host

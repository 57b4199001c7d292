/*
 * Streams a power reading as one brace-enclosed line of named fields.
 */
#include "support/power_reading_print.h"

#include <ostream>

namespace host {

std::ostream& operator<<(std::ostream& out, const PowerReading& reading)
{
    // A byte would stream as a character, 40 as '(', so unsigned{} makes it a number.
    return out << "{ACLineStatus " << unsigned{reading.acLineStatus} << ", BatteryLifePercent "
               << unsigned{reading.batteryLifePercent} << ", BatteryFlag " << unsigned{reading.batteryFlag}
               << ", BatteryLifeTime " << reading.batteryLifeTime << ", BatteryFullLifeTime "
               << reading.batteryFullLifeTime << "}";
}

}  // namespace host

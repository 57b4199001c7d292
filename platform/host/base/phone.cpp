/*
 * Builds the one shared settings object at the first call.
 */
#include "host/base/phone.h"

namespace host {

PhoneSettings& Phone()
{
    static PhoneSettings phone;
    return phone;
}

}  // namespace host

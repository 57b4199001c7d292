/*
 * The one shared device is built at the first call.
 */
#include "host/device/host_device.h"

namespace host {

HostDevice& Device()
{
    static HostDevice device;
    return device;
}

}  // namespace host

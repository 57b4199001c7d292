// How often another copy has brought one of this copy's windows to the
// front: all a front-end needs of the copies registry, in a header that does
// not bring the registry (instances/) with it.
#pragma once

#include <cstdint>

namespace host {

// How many times another copy has brought one of our windows to the front,
// so that a front-end can show the person which copy took over.
uint64_t RemoteActivationCount();

}  // namespace host

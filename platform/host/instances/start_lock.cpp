// The start lock: an exclusive flock on the folder itself, held from a
// start's look-up of a running copy until its first window is published.
#include "host/instances/instance_registry.h"

#include "host/base/time_source.h"

#include <sys/file.h>

namespace host {

bool InstanceRegistry::HoldStartLock(std::chrono::milliseconds limit)
{
    if (!InUse())
        return false;
    if (startLockHeld_)
        return true;
    // A start holds the lock for a few milliseconds; a copy stopped in
    // mid-start would hold it for ever, hence the limit.
    if (!Time().LockExclusiveUntil(directory_.Get(), Time().Now() + limit))
        return false;
    startLockHeld_ = true;
    return true;
}

void InstanceRegistry::ReleaseStartLock()
{
    if (!startLockHeld_)
        return;
    startLockHeld_ = false;
    if (InUse())
        flock(directory_.Get(), LOCK_UN);
}

}  // namespace host

#ifndef VELKOR_CLI_LOCK_WAIT_H
#define VELKOR_CLI_LOCK_WAIT_H

#include "locks.h"

#include <chrono>

// Returns once an identified lock that the selection names is attached: at once when one is,
// else when one is plugged in, as the lock API's device watch tells, within `limit`.
// Failure::noLock when none came in time.
void waitForLock(const LockSelection &selection, std::chrono::seconds limit);

#endif

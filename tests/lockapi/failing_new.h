// An operator new that fails on request, for the thread that asks. Linked into
// one test binary only: it replaces the global allocation functions.
#ifndef VELKOR_TESTS_LOCKAPI_FAILING_NEW_H
#define VELKOR_TESTS_LOCKAPI_FAILING_NEW_H

// After `allocations` more allocations of this thread, the next one throws
// std::bad_alloc; the ones after it succeed again.
void failAllocationAfter(long allocations);
// Stops a failure that has not happened yet; whether one happened since the
// last failAllocationAfter.
bool stopFailingAllocations();

#endif

// Programs that hold PINs keep them out of core files: a crash of a release
// build writes none, and other users' debuggers cannot attach. A debug build
// keeps its core files for the developer.
#ifndef VELKOR_BASE_NO_CORE_DUMPS_H
#define VELKOR_BASE_NO_CORE_DUMPS_H

#include <sys/prctl.h>
#include <sys/resource.h>

namespace base {

inline void forbidCoreDumps() {
#ifdef NDEBUG
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    // And no core file where the machine dumps even such processes (suid_dumpable 2).
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
#endif
}

} // namespace base

#endif

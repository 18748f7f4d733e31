// Names of the machine-wide objects of a device; internal to comm.
#ifndef VELKOR_COMM_OBJECT_NAMES_H
#define VELKOR_COMM_OBJECT_NAMES_H

#include "platform/platform.h"

#include <cstdint>
#include <string>

namespace comm {

// The 40 upper-case hexadecimal digits of SHA-1(path | suffix), no terminator
// hashed; empty if the digest cannot be computed or memory runs out, which
// the C-style callers check instead of catching.
std::string pathDigest(const char *path, const char *suffix) noexcept;

// "Global\" followed by the digest, as the per-device locks are named; empty
// on the same failures.
std::string globalObjectName(const char *path, const char *suffix) noexcept;

// Lock status for a failure to create or wait on a named object: access
// denied, bad names, lack of memory and a wait cut short by the platform's
// limit have their own codes; any other error goes up as the system error
// number itself.
uint32_t namedObjectError(plat_status status);

} // namespace comm

#endif

// Names of the machine-wide objects of a device; internal to comm.
#ifndef VELKOR_COMM_OBJECT_NAMES_H
#define VELKOR_COMM_OBJECT_NAMES_H

#include <string>

namespace comm {

// The 40 upper-case hexadecimal digits of SHA-1(path | suffix), no terminator
// hashed; empty if the digest cannot be computed.
std::string pathDigest(const char *path, const char *suffix);

// "Global\" followed by the digest, as the per-device locks are named.
std::string globalObjectName(const char *path, const char *suffix);

} // namespace comm

#endif

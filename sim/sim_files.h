// The lock's flat file system as the resident program addresses it: by name,
// compared byte for byte, each file reserving its size of the capacity.
#ifndef VELKOR_SIM_FILES_H
#define VELKOR_SIM_FILES_H

#include "sim_state.h"

#include <string>

namespace vksim {

// More than a host lists (64), so that its limit can be met.
constexpr size_t kMaxFiles = 256;

// The name in a zero-padded field of kMaxFileName bytes: its bytes up to the
// first zero; empty when there are none.
std::string name_in_field(const uint8_t *field);

const LockFileEntry *find_file(const FileSystem &fs, const std::string &name);
LockFileEntry *find_file(FileSystem &fs, const std::string &name);

} // namespace vksim

#endif

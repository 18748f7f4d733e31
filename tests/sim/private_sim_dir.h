// A private simulator directory for one test: a fresh temporary root,
// simulated locks turned on in it for the process (and VELKOR_SIM_DIR pointing
// into it for the programs a test starts) while the object lives, and the whole
// tree removed afterwards.
#ifndef VELKOR_TESTS_SIM_PRIVATE_SIM_DIR_H
#define VELKOR_TESTS_SIM_PRIVATE_SIM_DIR_H

#include "sim/sim_dir.h"

#include <filesystem>
#include <string>

namespace simtest {

class PrivateSimDir {
public:
    // Makes /tmp/PREFIX-XXXXXX, turns simulated locks on in "sim" under it,
    // points the variable at it and lays out the simulator directory. On
    // failure error() says what went wrong.
    explicit PrivateSimDir(const std::string &prefix);
    // Turns simulated locks off, unsets the variable and removes the tree.
    ~PrivateSimDir();
    PrivateSimDir(const PrivateSimDir &) = delete;
    PrivateSimDir &operator=(const PrivateSimDir &) = delete;

    bool ready() const { return error_.empty(); }
    const std::string &error() const { return error_; }

    const std::filesystem::path &root() const { return root_; }
    const std::filesystem::path &sim_dir() const { return sim_dir_; }
    vksim::SimDir dir() const { return vksim::SimDir(sim_dir_.string()); }

private:
    std::filesystem::path root_;
    std::filesystem::path sim_dir_;
    std::string error_;
};

} // namespace simtest

#endif

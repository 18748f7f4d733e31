// A simulator directory: where its plugged and unplugged locks live. The
// store (storage/sim_store.h) lays it out and opens the locks in it.
#ifndef VELKOR_SIM_DIR_H
#define VELKOR_SIM_DIR_H

#include <string>
#include <utility>
#include <vector>

namespace vksim {

class SimDir {
public:
    explicit SimDir(std::string root) : root_(std::move(root)) {}

    const std::string &root() const { return root_; }
    std::string plugged_path(const std::string &name) const;
    std::string drawer_path(const std::string &name) const;
    std::string store_path(const std::string &name) const;
    std::string drawer() const { return root_ + "/drawer"; }
    std::string store() const { return root_ + "/.store"; }

    // Creates the directory (with its missing parents) and its subdirectories
    // when missing, private to their owner.
    bool ensure_layout(std::string &error) const;
    // Why the directory, its drawer or its store cannot be trusted with
    // PINs and keys, empty when they can: each must be a directory of this
    // user or root that nobody else may write to. One of this user's that
    // others may read or enter is made private (0700) on the way. Missing
    // directories are no problem here.
    std::string trust_problem() const;
    // Names of the plugged (or unplugged) locks, sorted.
    std::vector<std::string> names(bool plugged) const;

private:
    std::string root_;
};

} // namespace vksim

#endif

/*
 * Gives each test its own simulator directory: a unique directory under /tmp, with simulated locks
 * pointed at its "sim" child for this process and, through the environment, for child programs.
 * The layout is then created there. The first failing step stops setup and records an error, and
 * the destructor undoes all of it.
 */
#include "private_sim_dir.h"

#include "platform/platform.h"

#include <cstdlib>
#include <vector>

namespace simtest {

PrivateSimDir::PrivateSimDir(const std::string &prefix) {
    const std::string pattern_text = "/tmp/" + prefix + "-XXXXXX";
    std::vector<char> pattern(pattern_text.begin(), pattern_text.end());
    pattern.push_back('\0');
    // mkdtemp replaces the six X's in place, which is why the pattern is a writable,
    // NUL-terminated copy.
    if (::mkdtemp(pattern.data()) == nullptr) {
        error_ = "cannot make a temporary directory from " + pattern_text;
        return;
    }
    root_ = pattern.data();
    sim_dir_ = root_ / "sim";
    ::setenv("VELKOR_SIM_DIR", sim_dir_.c_str(), 1);
    if (plat_use_simulated_locks(sim_dir_.c_str()) != PLAT_OK) {
        error_ = "cannot turn simulated locks on in " + sim_dir_.string();
        return;
    }
    std::string error;
    if (!dir().ensure_layout(error)) {
        error_ = error.empty() ? "cannot lay out " + sim_dir_.string() : error;
    }
}

PrivateSimDir::~PrivateSimDir() {
    plat_use_simulated_locks(nullptr);
    ::unsetenv("VELKOR_SIM_DIR");
    // root_ stays empty when mkdtemp failed, so nothing is removed in that case.
    if (!root_.empty()) {
        std::filesystem::remove_all(root_);
    }
}

} // namespace simtest

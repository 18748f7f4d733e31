// Where the project's own programs (the window, velkor-cli, velkor-sim) keep
// simulated locks: the directory they hand to the lock library, which itself
// never looks at the environment for it.
#ifndef VELKOR_BASE_SIMULATOR_DIRECTORY_H
#define VELKOR_BASE_SIMULATOR_DIRECTORY_H

#include <cstdlib>
#include <optional>
#include <string>

namespace base {

// VELKOR_SIM_DIR when set (set empty: no simulated locks), else the per-user
// default ${XDG_DATA_HOME:-~/.local/share}/velkor/sim, whether it exists yet
// or not; none without a usable HOME either.
inline std::optional<std::string> simulatorDirectoryFromEnvironment() {
    if (const char *chosen = std::getenv("VELKOR_SIM_DIR")) {
        return *chosen != '\0' ? std::optional<std::string>(chosen) : std::nullopt;
    }
    std::string dataHome;
    if (const char *xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/') {
        dataHome = xdg;
    } else if (const char *home = std::getenv("HOME"); home != nullptr && *home == '/') {
        dataHome = std::string(home) + "/.local/share";
    } else {
        return std::nullopt;
    }
    return dataHome + "/velkor/sim";
}

} // namespace base

#endif

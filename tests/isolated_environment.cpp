// Every test process starts in an environment of its own, whatever the user who
// runs the tests has set: a fresh home with its XDG directories, no simulated
// locks for the programs it starts (VELKOR_SIM_DIR empty) unless the test's
// fixture names a directory of them. The lock library itself sees simulated
// locks only once a fixture turns them on in code. Processes a test starts
// inherit this environment and keep it.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

constexpr char kIsolatedMark[] = "VELKOR_TEST_ISOLATED";

class IsolatedEnvironment {
public:
    IsolatedEnvironment() {
        if (std::getenv(kIsolatedMark) != nullptr) {
            return; // a process started by a test: it shares its parent's environment
        }
        char pattern[] = "/tmp/velkor-test-env-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            std::abort();
        }
        root_ = pattern;
        owner_ = ::getpid();
        const std::string home = root_ + "/home";
        set("HOME", home);
        set("XDG_CONFIG_HOME", home + "/.config");
        set("XDG_DATA_HOME", home + "/.local/share");
        set("XDG_CACHE_HOME", home + "/.cache");
        set("XDG_STATE_HOME", home + "/.local/state");
        set("VELKOR_SIM_DIR", "");
        set(kIsolatedMark, "1");
        std::filesystem::create_directories(home);
    }
    ~IsolatedEnvironment() {
        // Forked children exit too; only the process that made the directory removes it.
        if (!root_.empty() && ::getpid() == owner_) {
            std::error_code ignored;
            std::filesystem::remove_all(root_, ignored);
        }
    }

private:
    static void set(const char *name, const std::string &value) { ::setenv(name, value.c_str(), 1); }

    std::string root_;
    pid_t owner_ = 0;
};

const IsolatedEnvironment environment;

} // namespace

// Simulated locks for the window tests: a private simulator directory (turned on in the lock API,
// and in VELKOR_SIM_DIR for the programs a test starts) and configuration directory for the whole
// test program, set before anything looks at them.
#ifndef VELKOR_TESTS_APP_WINDOW_TEST_LOCKS_H
#define VELKOR_TESTS_APP_WINDOW_TEST_LOCKS_H

#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <string>

class TestLocks {
public:
    static constexpr char kFactoryDeveloperPin[] = "314159265358979323846264";
    static constexpr char kChangedDeveloperPin[] = "111122223333444455556666";

    TestLocks();
    bool isReady() const { return ready_; }
    QString simulatorDirectory() const;

    // Each returns false, with a warning, when the simulator refused.
    bool add(const std::string &name, uint32_t pid);
    bool addWithChangedDeveloperPin(const std::string &name, uint32_t pid);
    bool unplug(const std::string &name);
    bool plug(const std::string &name);
    bool breakLoginValue(const std::string &name); // the lock then refuses every open
    bool restoreLoginValue(const std::string &name);
    // The PIN's retry limit, its tries all left; 0xFFFF for no limit.
    bool setRetryLimit(const std::string &name, bool developer, uint16_t limit);
    // Injects a fault as `velkor-sim fault` does: the next `count` requests get no reply, or
    // every report takes `latencyMs` longer.
    bool dropReplies(const std::string &name, uint32_t count);
    bool addLatency(const std::string &name, uint32_t latencyMs);
    bool removeAll();

    // The lock's serial number as the tree shows it; empty when unknown.
    QString serialNumber(const std::string &name) const;
    // The lock's PID now, 0 when unknown.
    uint32_t pid(const std::string &name) const;
    // Whether the lock received a command with this opcode since the last call.
    bool received(const std::string &name, int opcode);

private:
    bool setLoginValue(const std::string &name, const std::string &value);

    QTemporaryDir root_;
    bool ready_ = false;
};

#endif

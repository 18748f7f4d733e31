/*
 * Implements TestLocks on the vksim administration calls. The constructor points VELKOR_SIM_DIR
 * and XDG_CONFIG_HOME into one temporary directory, lays out the simulator there and switches the
 * lock API to it; every helper then reopens that directory through simDir(). Helpers that change a
 * lock pass vksim::edit_lock a lambda that sets fields of its LockState. All of them report
 * through succeeded(), which logs any AdminError and turns it into a bool.
 */
#include "test_locks.h"

#include "lockapi/vk_api.h"
#include "sim/sim_admin.h"

#include <QtGlobal>

namespace {

vksim::SimDir simDir() {
    // Reads the variable on each call, so it depends on the constructor having set it; the path
    // equals simulatorDirectory().
    return vksim::SimDir(qgetenv("VELKOR_SIM_DIR").toStdString());
}

// An empty AdminError means success; otherwise the text is logged after the step, for example "new
// a: " followed by the error.
bool succeeded(const vksim::AdminError &error, const std::string &what) {
    if (!error.empty()) {
        qWarning("%s: %s", what.c_str(), error.c_str());
    }
    return error.empty();
}

} // namespace

TestLocks::TestLocks() {
    // Without a temporary directory the environment is left untouched and ready_ stays false.
    if (!root_.isValid()) {
        return;
    }
    // Set in the process environment so that programs a test starts inherit the same simulator
    // directory.
    qputenv("VELKOR_SIM_DIR", (root_.path() + QStringLiteral("/sim")).toUtf8());
    // Never the real user's settings.
    qputenv("XDG_CONFIG_HOME", (root_.path() + QStringLiteral("/config")).toUtf8());
    std::string error;
    // Because && short-circuits, the lock API is switched to the simulator only once the layout
    // exists.
    ready_ = simDir().ensure_layout(error) &&
             vk_use_simulated_locks(simulatorDirectory().toUtf8().constData()) == VK_SUCCESS;
}

QString TestLocks::simulatorDirectory() const {
    return root_.path() + QStringLiteral("/sim");
}

bool TestLocks::add(const std::string &name, uint32_t pid) {
    vksim::NewLock lock;
    lock.name = name;
    lock.pid = pid;
    return succeeded(vksim::new_lock(simDir(), lock), "new " + name);
}

bool TestLocks::addWithChangedDeveloperPin(const std::string &name, uint32_t pid) {
    vksim::NewLock lock;
    lock.name = name;
    lock.pid = pid;
    // Made in the drawer and plugged in finished, so the tree never sees it half done.
    if (!succeeded(vksim::new_lock(simDir(), lock), "new " + name) || !unplug(name)) {
        // Any failing step returns false at once, so the lock can be left created but unplugged.
        return false;
    }
    // The lambda always returns an empty AdminError, the same no-error value that succeeded()
    // checks for.
    const vksim::AdminError error = vksim::edit_lock(simDir(), name, [](vksim::LockState &state) {
        state.pins.developer.value = kChangedDeveloperPin;
        state.pins.developer_changed = true;
        return vksim::AdminError();
    });
    // Plugged back in only if the edit succeeded.
    return succeeded(error, "edit " + name) && plug(name);
}

bool TestLocks::unplug(const std::string &name) {
    return succeeded(vksim::unplug_lock(simDir(), name), "unplug " + name);
}

bool TestLocks::plug(const std::string &name) {
    return succeeded(vksim::plug_lock(simDir(), name), "plug " + name);
}

bool TestLocks::breakLoginValue(const std::string &name) {
    return setLoginValue(name, "00000000");
}

bool TestLocks::restoreLoginValue(const std::string &name) {
    return setLoginValue(name, "27182818");
}

bool TestLocks::setLoginValue(const std::string &name, const std::string &value) {
    return succeeded(vksim::edit_lock(simDir(), name,
                                      [&value](vksim::LockState &state) {
                                          state.identity.login_value = value;
                                          return vksim::AdminError();
                                      }),
                     "edit " + name);
}

bool TestLocks::setRetryLimit(const std::string &name, bool developer, uint16_t limit) {
    return succeeded(vksim::edit_lock(simDir(), name,
                                      [developer, limit](vksim::LockState &state) {
                                          vksim::Pin &pin =
                                              developer ? state.pins.developer : state.pins.user;
                                          // tries_left is reset along with the limit, so the PIN
                                          // starts with every try left.
                                          pin.retry_limit = limit;
                                          pin.tries_left = limit;
                                          return vksim::AdminError();
                                      }),
                     "edit " + name);
}

bool TestLocks::dropReplies(const std::string &name, uint32_t count) {
    return succeeded(vksim::edit_lock(simDir(), name,
                                      [count](vksim::LockState &state) {
                                          state.faults.drop = count;
                                          return vksim::AdminError();
                                      }),
                     "fault " + name);
}

bool TestLocks::addLatency(const std::string &name, uint32_t latencyMs) {
    return succeeded(vksim::edit_lock(simDir(), name,
                                      [latencyMs](vksim::LockState &state) {
                                          state.faults.latency_ms = latencyMs;
                                          return vksim::AdminError();
                                      }),
                     "fault " + name);
}

bool TestLocks::removeAll() {
    bool removed = true;
    for (const vksim::LockSummary &lock : vksim::list_locks(simDir())) {
        // succeeded() is evaluated before the && so a failed delete does not skip the rest; the
        // result is false if any delete failed.
        removed = succeeded(vksim::delete_lock(simDir(), lock.name), "rm " + lock.name) && removed;
    }
    return removed;
}

QString TestLocks::serialNumber(const std::string &name) const {
    vksim::LockState state;
    bool plugged = false;
    if (!succeeded(vksim::read_lock(simDir(), name, state, plugged), "read " + name)) {
        return QString();
    }
    // The raw serial bytes as uppercase hex, for example bytes 0x0a 0xb1 give "0AB1".
    return QByteArray(reinterpret_cast<const char *>(state.identity.serial.data()),
                      static_cast<int>(state.identity.serial.size()))
        .toHex()
        .toUpper();
}

uint32_t TestLocks::pid(const std::string &name) const {
    vksim::LockState state;
    bool plugged = false;
    // 0 when the lock cannot be read.
    return succeeded(vksim::read_lock(simDir(), name, state, plugged), "read " + name) ? state.identity.pid
                                                                                       : 0;
}

bool TestLocks::received(const std::string &name, int opcode) {
    std::string transcript;
    if (!succeeded(vksim::read_transcript(simDir(), name, true, transcript), "transcript " + name)) {
        return false;
    }
    // The opcode as two zero-padded hex digits, so 0x21 gives "opcode":"0x21" and 5 gives "0x05";
    // case-insensitive, so "0xAB" also matches "0xab".
    const QString marker = QStringLiteral("\"opcode\":\"0x%1\"").arg(opcode, 2, 16, QLatin1Char('0'));
    return QString::fromStdString(transcript).contains(marker, Qt::CaseInsensitive);
}

/*
 * Implements SimLockTest. Each test gets its own simulator directory, which the lock API is told
 * to use for the test's whole life, and helpers that make, open, inspect and edit simulated locks
 * in it. Every handle opened through open is recorded in opened_, so TearDown can close it before
 * it turns simulation off and removes the directory. heard reads back a lock's transcript, one
 * flat JSON object per line, and pulls fields out with a small text matcher, keeping only the
 * lines that carry an opcode.
 */
#include "sim_lock_fixture.h"

#include <cstdlib>
#include <sstream>

namespace {

// The value of "key" in one flat JSON line, quotes removed; empty when absent.
std::string jsonValue(const std::string &line, const std::string &key) {
    // The quotes and colon around the key mean only a whole key matches, never a longer key that
    // merely contains it.
    const std::string marker = "\"" + key + "\":";
    const size_t at = line.find(marker);
    if (at == std::string::npos) {
        return {};
    }
    const size_t start = at + marker.size();
    // The value runs up to the next comma or closing brace; if neither follows, substr takes the
    // rest of the line. E.g. with the key opcode, {"opcode":18,"flag":2} gives "18".
    std::string value = line.substr(start, line.find_first_of(",}", start) - start);
    if (!value.empty() && value.front() == '"') {
        // Drops the first and last characters, taking the last to be the closing quote.
        value = value.substr(1, value.size() - 2);
    }
    return value;
}

int numberOrMissing(const std::string &value) {
    // Base 0 lets both "0x12" and "18" parse; an absent field becomes -1, the same value
    // HeardCommand starts with.
    return value.empty() ? -1 : static_cast<int>(std::stoul(value, nullptr, 0));
}

} // namespace

void SimLockTest::SetUp() {
    sim_.emplace("velkor-lockapi-test");
    ASSERT_TRUE(sim_->ready()) << sim_->error();
    // Tests that reach the lock API through the shared library turn simulated locks on in its
    // copy of the platform layer too.
    ASSERT_EQ(vk_use_simulated_locks(sim_->sim_dir().c_str()), 0u);
}

void SimLockTest::TearDown() {
    for (const uint32_t handle : opened_) {
        // Closes each recorded handle again and again until vk_close reports a failure; a handle
        // the test has already closed fails at once.
        while (vk_close(handle) == 0) {
        }
    }
    // Simulation is switched off before the directory it points to is removed.
    vk_use_simulated_locks(nullptr);
    sim_.reset();
}

void SimLockTest::addLock(const std::string &name, uint32_t pid, uint8_t links) {
    vksim::NewLock lock;
    lock.name = name;
    lock.pid = pid;
    lock.links = links;
    ASSERT_EQ(vksim::new_lock(dir(), lock), "");
}

st_vk_lock_desc SimLockTest::descriptorOf(const std::string &name) {
    // Room for 128 descriptors; a lock listed beyond the first 128 would not be found.
    std::vector<st_vk_lock_desc> descs(128);
    uint32_t count = 0;
    EXPECT_EQ(vk_enum_locks(descs.data(), 128, &count), 0u);
    // The HID path is matched against every descriptor before the USB one is tried, so a lock on
    // both links yields its HID descriptor.
    for (const std::string &path : {"sim:hid:" + name, "sim:usb:" + name}) {
        for (uint32_t i = 0; i < count; ++i) {
            if (path == descs[i].path) {
                return descs[i];
            }
        }
    }
    ADD_FAILURE() << "no lock " << name;
    return st_vk_lock_desc{};
}

uint32_t SimLockTest::open(const std::string &name, uint32_t mode) {
    const st_vk_lock_desc desc = descriptorOf(name);
    uint32_t handle = 0;
    EXPECT_EQ(vk_open(&desc, mode, &handle), 0u) << name;
    // Only handles that were actually opened are recorded for the tear-down.
    if (handle != 0) {
        opened_.push_back(handle);
    }
    return handle;
}

uint32_t SimLockTest::openAsDeveloper(const std::string &name) {
    const uint32_t handle = open(name);
    // The PIN is verified even on a failed open's handle 0; the failure then shows up in this
    // expectation as well as in open's.
    EXPECT_EQ(vk_verify_pin(handle, VK_PIN_DEVELOPER, kDeveloperPin), 0u);
    return handle;
}

vksim::LockState SimLockTest::stateOf(const std::string &name) {
    vksim::LockState state;
    bool plugged = false;
    EXPECT_EQ(vksim::read_lock(dir(), name, state, plugged), "");
    return state;
}

void SimLockTest::edit(const std::string &name, const std::function<void(vksim::LockState &)> &change) {
    ASSERT_EQ(vksim::edit_lock(dir(), name,
                               [&](vksim::LockState &state) {
                                   change(state);
                                   // The change itself never reports an error, so only edit_lock's
                                   // own failures can reach the assertion.
                                   return vksim::AdminError();
                               }),
              "");
}

std::vector<HeardCommand> SimLockTest::heard(const std::string &name) {
    std::string text;
    EXPECT_EQ(vksim::read_transcript(dir(), name, true, text), "");
    std::vector<HeardCommand> commands;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // Checked before parsing, so records without an opcode never appear with opcode -1.
        if (jsonValue(line, "opcode").empty()) {
            continue; // login, logout and information requests of the core
        }
        HeardCommand command;
        command.opcode = numberOrMissing(jsonValue(line, "opcode"));
        command.flag = numberOrMissing(jsonValue(line, "flag"));
        command.data_length = numberOrMissing(jsonValue(line, "data_length"));
        command.payload = jsonValue(line, "payload");
        commands.push_back(command);
    }
    return commands;
}

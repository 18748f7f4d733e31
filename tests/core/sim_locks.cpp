/*
 * Implements the SimLocks fixture on a private simulator directory. SetUp creates that directory,
 * addLock puts locks into it, and heard reads and empties one lock's transcript, turning each JSON
 * line into a Heard. recordOf picks one interface by path out of what R4Enumerate returns, and
 * openAndLogin builds on it. TearDown resets the directory.
 */
#include "sim_locks.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

// The value of "key" in one flat JSON line: a number, a "0x.." text, true or false.
std::string jsonValue(const std::string &line, const std::string &key) {
    // Finds "key": and takes the text up to the next comma or closing brace, dropping surrounding
    // quotes: in {"class":"0x01","enc":false} the key class gives 0x01; a missing key gives "".
    const std::string marker = "\"" + key + "\":";
    const size_t at = line.find(marker);
    if (at == std::string::npos) {
        return {};
    }
    size_t start = at + marker.size();
    const size_t end = line.find_first_of(",}", start);
    std::string value = line.substr(start, end - start);
    if (!value.empty() && value.front() == '"') {
        value = value.substr(1, value.size() - 2);
    }
    return value;
}

// Only text that starts with 0x is parsed, as hex: "0x41" gives 65, while empty or other text
// gives -1, the same as Heard's defaults.
int hexOrMissing(const std::string &value) {
    return value.rfind("0x", 0) == 0 ? static_cast<int>(std::stoul(value, nullptr, 16)) : -1;
}

} // namespace

void SimLocks::SetUp() {
    sim_.emplace("velkor-core-test");
    ASSERT_TRUE(sim_->ready()) << sim_->error();
}

void SimLocks::TearDown() {
    sim_.reset();
}

void SimLocks::addLock(const std::string &name, uint32_t pid, uint8_t links, uint8_t family) {
    vksim::NewLock lock;
    lock.name = name;
    lock.pid = pid;
    lock.links = links;
    lock.family = family;
    ASSERT_EQ(vksim::new_lock(dir(), lock), "");
}

std::vector<Heard> SimLocks::heard(const std::string &name) {
    std::string text;
    EXPECT_EQ(vksim::read_transcript(dir(), name, true, text), "");
    std::vector<Heard> requests;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        Heard request;
        request.command_class = hexOrMissing(jsonValue(line, "class"));
        request.code = hexOrMissing(jsonValue(line, "code"));
        request.encrypted = jsonValue(line, "enc") == "true";
        request.status = hexOrMissing(jsonValue(line, "status"));
        requests.push_back(request);
    }
    return requests;
}

DevInfo SimLocks::recordOf(const std::string &path) {
    DevInfo records[16] = {};
    uint32_t count = 0;
    EXPECT_EQ(R4Enumerate(32, 0, 16, records, &count), 0u);
    for (uint32_t i = 0; i < count && i < 16; ++i) {
        if (path == records[i].path) {
            return records[i];
        }
    }
    // A zeroed record comes back after the failure is logged, so the test goes on and fails at its
    // own later checks.
    ADD_FAILURE() << "no interface " << path;
    return DevInfo{};
}

R4HANDLE SimLocks::openAndLogin(const std::string &path, uint32_t pid) {
    const DevInfo record = recordOf(path);
    R4HANDLE handle = 0;
    EXPECT_EQ(R4OpenVelkorByDevInfo(&record, pid, &handle), 0u);
    EXPECT_EQ(QXLogin(handle, kLoginValue, 8, 0), 0u);
    return handle;
}

int openDescriptorCount() {
    int count = 0;
    // The directory iterator holds one descriptor of its own while it counts, but it does so on
    // every call, so two counts can still be compared.
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

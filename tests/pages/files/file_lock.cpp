/*
 * Drives the one simulated lock named kName for the file page tests. start adds it through
 * TestLocks, builds the program's LockList, keeps its single entry and verifies the developer PIN.
 * It must succeed before the file helpers, which act on that entry through the lock API. Names and
 * contents are read back from the simulator's stored lock state under VELKOR_SIM_DIR, and received
 * commands come from its transcript of JSON lines.
 */
#include "file_lock.h"

#include "sim/sim_admin.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtGlobal>
#include <algorithm>
#include <cstring>

namespace {

// Read on each call; an unset variable yields an empty directory path.
vksim::SimDir simDir() {
    return vksim::SimDir(qgetenv("VELKOR_SIM_DIR").toStdString());
}

// True only when read_lock gives back an empty error text; the plugged flag it also fills is
// dropped.
bool stateOf(const std::string &name, vksim::LockState &state) {
    bool plugged = false;
    return vksim::read_lock(simDir(), name, state, plugged).empty();
}

} // namespace

bool FileLock::start() {
    if (!locks_.isReady() || !locks_.add(kName, 0x1234)) {
        return false;
    }
    // Exactly one entry is required, so any other simulated lock that is present fails the start
    // too.
    if (list_.build() != 0 || list_.entries().size() != 1) {
        qWarning("the lock list does not hold the lock");
        return false;
    }
    entry_ = list_.entries()[0];
    if (vk_verify_pin(entry_->handle(), VK_PIN_DEVELOPER, TestLocks::kFactoryDeveloperPin) != 0) {
        qWarning("the developer PIN was refused");
        return false;
    }
    // Drains what setup sent, so the first takeCommands of a test sees only the test's own
    // commands.
    takeCommands();
    return true;
}

bool FileLock::finish() {
    // The list and the entry pointer into it are dropped before the locks are removed.
    list_.clear();
    entry_ = nullptr;
    return locks_.removeAll();
}

bool FileLock::addFile(const QByteArray &name, uint8_t type, uint16_t access, const QByteArray &contents) {
    st_vk_lock_file_info info{};
    // At most 16 name bytes go into the zeroed info; a 16-byte name fills the field with no
    // terminator.
    std::memcpy(info.name, name.constData(), static_cast<size_t>(std::min(name.size(), 16)));
    info.type = type;
    info.access = access;
    info.size = static_cast<uint32_t>(contents.size());
    // Contents are written whole at offset 0 in one call, and only when there are any, so an empty
    // file is only created.
    return vk_create_file(entry_->handle(), &info) == 0 &&
           (contents.isEmpty() ||
            vk_write_file(entry_->handle(), name.constData(), 0, info.size, contents.constData()) == 0);
}

bool FileLock::addEmptyFile(const QByteArray &name, uint32_t size) {
    st_vk_lock_file_info info{};
    std::memcpy(info.name, name.constData(), static_cast<size_t>(std::min(name.size(), 16)));
    info.access = VK_ACCESS_READ_WRITE;
    info.size = size;
    return vk_create_file(entry_->handle(), &info) == 0;
}

QByteArray FileLock::contentsOf(const std::string &fileName) const {
    vksim::LockState state;
    if (!stateOf(kName, state)) {
        return QByteArray();
    }
    // The first exact, case-sensitive match wins; a failed state read and a missing file both give
    // an empty array, the same as an empty file.
    for (const vksim::LockFileEntry &file : state.fs.files) {
        if (file.name == fileName) {
            return QByteArray(reinterpret_cast<const char *>(file.contents.data()),
                              static_cast<int>(file.contents.size()));
        }
    }
    return QByteArray();
}

bool FileLock::hasFile(const std::string &fileName) const {
    const std::vector<std::string> names = fileNames();
    return std::find(names.begin(), names.end(), fileName) != names.end();
}

std::vector<std::string> FileLock::fileNames() const {
    vksim::LockState state;
    std::vector<std::string> names;
    if (stateOf(kName, state)) {
        for (const vksim::LockFileEntry &file : state.fs.files) {
            names.push_back(file.name);
        }
    }
    return names;
}

uint32_t FileLock::freeCapacity() {
    // free starts at 0, and length tells the call it has 4 bytes of room.
    uint32_t free = 0;
    uint32_t length = sizeof free;
    vk_get_device_info(entry_->handle(), 4, &free, &length);
    return free;
}

std::vector<HeardCommand> FileLock::takeCommands() {
    std::string transcript;
    std::vector<HeardCommand> commands;
    if (!vksim::read_transcript(simDir(), kName, true, transcript).empty()) {
        qWarning("the transcript cannot be read");
        return commands;
    }
    // Each line is one JSON record; lines without an opcode are skipped, including the empty piece
    // after a final newline.
    for (const QByteArray &line : QByteArray::fromStdString(transcript).split('\n')) {
        const QJsonObject record = QJsonDocument::fromJson(line).object();
        if (!record.contains(QStringLiteral("opcode"))) {
            continue;
        }
        HeardCommand command;
        // The opcode is hex text: "33" gives 0x33, that is 51.
        command.opcode = record.value(QStringLiteral("opcode")).toString().toInt(nullptr, 16);
        command.dataLength = record.value(QStringLiteral("data_length")).toInt();
        command.payload = record.value(QStringLiteral("payload")).toString();
        commands.push_back(command);
    }
    return commands;
}

std::vector<HeardCommand> FileLock::withOpcode(const std::vector<HeardCommand> &commands, int opcode) {
    std::vector<HeardCommand> found;
    std::copy_if(commands.begin(), commands.end(), std::back_inserter(found),
                 [opcode](const HeardCommand &command) { return command.opcode == opcode; });
    return found;
}

// A simulated lock for the file page tests, opened through the program's own lock list with the
// developer PIN verified, files put on it through the lock API, and what it received read back
// from its transcript.
#ifndef VELKOR_TESTS_PAGES_FILES_FILE_LOCK_H
#define VELKOR_TESTS_PAGES_FILES_FILE_LOCK_H

#include "test_locks.h"
#include "wrapper/lock_list.h"

#include <QByteArray>
#include <QString>
#include <string>
#include <vector>

// One command record the lock's resident program received; key data written masked.
struct HeardCommand {
    int opcode = -1;
    int dataLength = -1;
    QString payload; // hex
};

class FileLock {
public:
    static constexpr char kName[] = "files";

    // Makes the lock, builds the list and verifies the developer PIN; false (with a warning) when
    // any of it failed.
    bool start();
    bool finish();

    TestLocks &locks() { return locks_; }
    LockEntry *entry() const { return entry_; }
    LockList &list() { return list_; }

    // Creates the file on the lock and writes the bytes, if any; false on a refusal.
    bool addFile(const QByteArray &name, uint8_t type, uint16_t access, const QByteArray &contents);
    bool addEmptyFile(const QByteArray &name, uint32_t size);
    // The file's contents as the lock holds them; empty when there is no such file.
    QByteArray contentsOf(const std::string &fileName) const;
    bool hasFile(const std::string &fileName) const;
    // Files on the lock, in its order.
    std::vector<std::string> fileNames() const;
    uint32_t freeCapacity();

    // Commands received since the last call.
    std::vector<HeardCommand> takeCommands();
    static std::vector<HeardCommand> withOpcode(const std::vector<HeardCommand> &commands, int opcode);

private:
    TestLocks locks_;
    LockList list_;
    LockEntry *entry_ = nullptr;
};

#endif

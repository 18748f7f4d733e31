#include "lock_reader.h"

#include "device_watch.h"
#include "shell/lock_list_hold.h"
#include "shell/lock_work.h"
#include "wrapper/lock_worker.h"

#include <QPointer>
#include <algorithm>
#include <utility>
#include <vector>

// What the enumeration found, and which open locks no longer answered on their handles.
struct LockReader::Enumerated {
    uint32_t status = 0;
    std::vector<st_vk_lock_desc> locks;
    std::vector<LockEntry *> silent;
};

LockReader::LockReader(QObject *parent)
    : QObject(parent), deviceWatch_(new DeviceWatch(this)), listWorker_(std::make_unique<LockWorker>()) {}

LockReader::~LockReader() {
    listWorker_->waitForDone();
    for (const LockEntry *lock : reading_) {
        lock->worker().waitForDone();
    }
}

uint32_t LockReader::watchDevices() {
    connect(deviceWatch_, &DeviceWatch::locksChanged, this, [this](bool lockLeft) {
        // Remembered until followed: a lock that left and came back meanwhile has a dead handle.
        lockLeftSinceFollowed_ = lockLeftSinceFollowed_ || lockLeft;
        followWhenLockListFree([reader = QPointer<LockReader>(this)]() {
            if (reader != nullptr) {
                reader->followDeviceChanges();
            }
        });
    });
    return deviceWatch_->start();
}

bool LockReader::isReading() const {
    return !started_ || enumerating_ || !reading_.isEmpty();
}

bool LockReader::isBeingRead(const LockEntry *lock) const {
    return reading_.contains(lock);
}

void LockReader::refresh() {
    started_ = true;
    // The list closes the handles before the locks are enumerated and opened again.
    LockList::instance().letGoOfAll();
    enumerate(QString());
}

void LockReader::followDeviceChanges(LockEntry *retried) {
    const QString retriedKey = retried != nullptr ? retried->identityKey() : QString();
    if (isReading()) {
        // Followed once the locks being read are: their entries must stay meanwhile.
        changesWaiting_ = true;
        if (!retriedKey.isEmpty()) {
            retryWaiting_ = retriedKey;
        }
        return;
    }
    enumerate(retriedKey);
}

void LockReader::enumerate(const QString &retriedKey) {
    enumerating_ = true;
    emit readingStarted();
    auto found = std::make_shared<Enumerated>();
    // A lock that left and came back meanwhile no longer answers on the handle it had.
    std::vector<std::pair<LockEntry *, uint32_t>> open;
    if (std::exchange(lockLeftSinceFollowed_, false)) {
        for (LockEntry *lock : LockList::instance().entries()) {
            if (lock->handle() != 0) {
                open.emplace_back(lock, lock->handle());
            }
        }
    }
    runOnWorker(
        *listWorker_, this,
        [found, open, closing = LockList::instance().closingHandles()]() {
            closing.waitUntilClosed();
            found->status = LockList::readAttached(found->locks);
            for (const auto &[lock, handle] : open) {
                if (!LockEntry::answersOn(handle)) {
                    found->silent.push_back(lock);
                }
            }
        },
        [this, found, retriedKey]() {
            // The list changes only while nothing holds it.
            runWhenLockListFree([reader = QPointer<LockReader>(this), found, retriedKey]() {
                if (reader != nullptr) {
                    reader->followEnumerated(*found, retriedKey);
                }
            });
        });
}

void LockReader::followEnumerated(const Enumerated &found, const QString &retriedKey) {
    enumerating_ = false;
    if (found.status != 0) {
        // The list stays as it was.
        finishWhenDone();
        return;
    }
    LockList &locks = LockList::instance();
    std::vector<LockEntry *> toRead;
    locks.follow(found.locks, toRead, nullptr,
                 [this](LockEntry &entry, LockList::Change change) { emit lockLettingGo(&entry, change); });
    const std::vector<LockEntry *> present = locks.entries();
    // Entries read in the background show nothing until they are read.
    for (LockEntry *lock : toRead) {
        reading_.insert(lock);
    }
    std::vector<LockEntry *> toOpen;
    const auto openAnew = [&](LockEntry *lock) {
        if (!reading_.contains(lock)) {
            emit lockLettingGo(lock, LockList::Change::ReadingAgain);
            reading_.insert(lock);
            toOpen.push_back(lock);
        }
    };
    for (LockEntry *lock : found.silent) {
        if (std::find(present.begin(), present.end(), lock) != present.end()) {
            openAnew(lock);
        }
    }
    // A lock that did not open, or did not tell who it is, is asked again on its own.
    LockEntry *retried = retriedKey.isEmpty() ? nullptr : locks.findByIdentityKey(retriedKey);
    if (retried != nullptr && retried->handle() == 0) {
        openAnew(retried);
    }
    for (LockEntry *lock : toOpen) {
        readInBackground(lock, [](LockEntry &entry) { entry.reopen(); });
    }
    for (LockEntry *lock : toRead) {
        readInBackground(lock, [](LockEntry &entry) { entry.loadAll(); });
    }
    emit listFollowed();
    finishWhenDone();
}

void LockReader::readInBackground(LockEntry *lock, std::function<void(LockEntry &)> read) {
    reading_.insert(lock);
    runOnWorker(
        lock->worker(), this, [lock, read = std::move(read)]() { read(*lock); },
        [this, lock]() { followRead(lock); });
}

void LockReader::followRead(LockEntry *lock) {
    if (isLockListHeld()) {
        // Not under a dialog or a wait that works on the list's entries.
        runWhenLockListFree([reader = QPointer<LockReader>(this), lock]() {
            if (reader != nullptr) {
                reader->followRead(lock);
            }
        });
        return;
    }
    reading_.remove(lock);
    // A lock on two links that told who it is only now, on one of them, keeps the entry it had.
    LockList &locks = LockList::instance();
    if (locks.isDuplicate(lock)) {
        emit lockLettingGo(lock, LockList::Change::Leaving);
        locks.letGo(lock);
        lock = nullptr;
    }
    emit lockRead(lock);
    finishWhenDone();
}

void LockReader::finishWhenDone() {
    if (isReading()) {
        return;
    }
    emit readingFinished();
    if (std::exchange(changesWaiting_, false)) {
        const QString retried = std::exchange(retryWaiting_, QString());
        followDeviceChanges(retried.isEmpty() ? nullptr : LockList::instance().findByIdentityKey(retried));
    }
}

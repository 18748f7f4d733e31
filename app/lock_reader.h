#ifndef VELKOR_LOCK_READER_H
#define VELKOR_LOCK_READER_H

#include "wrapper/lock_list.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class DeviceWatch;
class LockEntry;
class LockWorker;

// Keeps the process's lock list in line with the attached locks, off the window's thread: it
// enumerates on a worker of its own, reads each lock on the lock's worker, and follows the device
// changes the watch tells. It reports through its signals; whoever shows the locks follows them.
//
// The list changes only on the window's thread, and only while nothing holds it (a modal step
// works on its entries): what arrives meanwhile waits until nothing does.
class LockReader : public QObject {
    Q_OBJECT

public:
    explicit LockReader(QObject *parent = nullptr);
    // Work still running reports to this reader: it ends first.
    ~LockReader() override;

    // Follows device changes from now on: 0, or the lock API's status when they cannot be watched.
    uint32_t watchDevices();
    // Forgets every lock and reads them all again.
    void refresh();
    // Brings the list in line with the attached locks. Entries stay as they are unless their lock
    // left or is read anew. Locks that left and came back since the last time are opened anew; a
    // retried entry (one that did not open or tell who it is) is read again. While locks are
    // being read, it waits until they are.
    void followDeviceChanges(LockEntry *retried = nullptr);

    // Whether refresh() was called.
    bool hasStarted() const { return started_; }
    // Whether locks are still being found or read, or not yet (refresh() was not called).
    bool isReading() const;
    // Whether the entry is being read: it shows nothing until it is.
    bool isBeingRead(const LockEntry *lock) const;

signals:
    // Locks are being found.
    void readingStarted();
    // The entry is about to be destroyed or read anew: nothing may keep showing it.
    void lockLettingGo(LockEntry *lock, LockList::Change change);
    // The list holds the attached locks now; those being read have been told by lockLettingGo or
    // are new.
    void listFollowed();
    // The lock has been read; null when it turned out to be a lock listed already (reached over
    // another link), whose entry went after lockLettingGo.
    void lockRead(LockEntry *lock);
    // Every lock found has been read.
    void readingFinished();

private:
    struct Enumerated;
    void enumerate(const QString &retriedKey);
    void followEnumerated(const Enumerated &found, const QString &retriedKey);
    // Runs `read` on the lock's worker; lockRead() once it is done.
    void readInBackground(LockEntry *lock, std::function<void(LockEntry &)> read);
    void followRead(LockEntry *lock);
    void finishWhenDone();

    DeviceWatch *deviceWatch_;
    // Enumerates the locks.
    std::unique_ptr<LockWorker> listWorker_;
    // A lock left since the list last followed the attached locks.
    bool lockLeftSinceFollowed_ = false;
    bool started_ = false;
    bool enumerating_ = false;
    QSet<const LockEntry *> reading_;
    // A device change or retry came while locks were being read: followed once they are.
    bool changesWaiting_ = false;
    QString retryWaiting_;
};

#endif

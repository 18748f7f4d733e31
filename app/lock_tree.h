#ifndef VELKOR_LOCK_TREE_H
#define VELKOR_LOCK_TREE_H

#include <QObject>

class LockEntry;
class LockReader;
class QTreeWidget;
class QTreeWidgetItem;

// The tree of attached locks: a group per PID (locks whose PID is not known share one), a node per
// lock read, in the list's order. Until the user picks an item or works in the window, the first
// lock of the first group is selected as nodes appear; a lock shown when it was read anew is
// selected again once it is.
class LockTree : public QObject {
    Q_OBJECT

public:
    // Nodes are shown for the locks of the process's list that the reader is not reading.
    LockTree(QTreeWidget *tree, const LockReader &reader, QObject *parent = nullptr);

    // The lock of the current item; null for a group or none.
    LockEntry *currentLock() const;
    // Empties the tree, to fill as locks are read; the first lock is selected as nodes appear.
    void startOver();
    // No longer selects the first lock for the user.
    void stopFollowingFirstLock();
    // Rebuilds the tree after the list followed the attached locks, keeping `shown` current (or,
    // while it is being read, selecting it once it is), else the first lock. Returns the lock now
    // current. The tree's signals stay quiet.
    LockEntry *followList(LockEntry *shown);
    // Puts the nodes of the locks read so far in the tree, the selection kept.
    void showReadLocks();
    // The entry is going or being read anew: it is not selected again once read.
    void forget(const LockEntry *lock);
    // Shows the lock's current state in its node.
    void showLock(LockEntry *lock);
    // Adds the lock's node again, in the group of its PID now, and makes it current quietly.
    void reAdd(LockEntry *lock);
    // Makes the item current again quietly: the user cancelled leaving it.
    void putBack(QTreeWidgetItem *item);

signals:
    // The current item changed; lock is null for a group or none.
    void currentLockChanged(LockEntry *lock, QTreeWidgetItem *previous);
    // The node's buttons: verify the developer PIN, and read again a lock that did not open or
    // could not be read.
    void verifyRequested(LockEntry *lock);
    void retryRequested(LockEntry *lock);

protected:
    // The user's first click or key in the window ends following the first lock.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void addNode(LockEntry *lock);
    // The item becomes current as if the user had not chosen: the selection may follow the first
    // lock still.
    void selectForTheUser(QTreeWidgetItem *item);
    // Nodes on the selection's highlight draw in its colours.
    void showHighlightInNodes();
    QTreeWidgetItem *groupOf(const LockEntry &lock);
    QTreeWidgetItem *itemOf(const LockEntry *lock) const;
    QTreeWidgetItem *firstLockItem() const;

    QTreeWidget *tree_;
    const LockReader &reader_;
    bool followFirstLock_ = false;
    bool selectingForTheUser_ = false;
    // The lock shown when it was read anew: selected again once it is.
    const LockEntry *showWhenRead_ = nullptr;
};

#endif

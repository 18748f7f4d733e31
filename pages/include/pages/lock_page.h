#ifndef VELKOR_LOCK_PAGE_H
#define VELKOR_LOCK_PAGE_H

#include <QDialog>
#include <initializer_list>
#include <vector>

class LockEntry;

// A page in the main window's tabs: it acts on the lock selected in the device tree, or on none.
class LockPage : public QDialog {
    Q_OBJECT

public:
    explicit LockPage(QWidget *parent = nullptr);

    // Forgets the lock and empties the page.
    virtual void clear();
    // Shows the lock; a null lock changes nothing.
    virtual void setLock(LockEntry *lock);

    LockEntry *lock() const { return lock_; }

public slots:
    // A page lives in a tab, not in a window of its own: Escape, which rejects a dialog, must not
    // hide it and leave the tab empty.
    void reject() override;

protected:
    // The page's buttons that cannot act without a lock: enabled only while the page has one.
    void setLockActions(std::initializer_list<QWidget *> actions);

private:
    void enableLockActions();

    LockEntry *lock_ = nullptr;
    std::vector<QWidget *> lockActions_;
};

#endif

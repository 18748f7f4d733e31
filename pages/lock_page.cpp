/*
 * Keeps the selected lock and enables the page's lock-needing widgets only while one is set.
 * reject() is empty, so Escape leaves the page shown in its tab.
 */
#include "pages/lock_page.h"

LockPage::LockPage(QWidget *parent) : QDialog(parent) {}

void LockPage::clear() {
    lock_ = nullptr;
    enableLockActions();
}

void LockPage::setLock(LockEntry *lock) {
    if (lock != nullptr) {
        lock_ = lock;
        enableLockActions();
    }
}

void LockPage::reject() {}

void LockPage::setLockActions(std::initializer_list<QWidget *> actions) {
    lockActions_.assign(actions);
    enableLockActions();
}

void LockPage::enableLockActions() {
    for (QWidget *action : lockActions_) {
        action->setEnabled(lock_ != nullptr);
    }
}

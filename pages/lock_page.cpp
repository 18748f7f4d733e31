#include "pages/lock_page.h"

LockPage::LockPage(QWidget *parent) : QDialog(parent) {}

void LockPage::clear() {
    lock_ = nullptr;
}

void LockPage::setLock(LockEntry *lock) {
    if (lock != nullptr) {
        lock_ = lock;
    }
}

void LockPage::reject() {}

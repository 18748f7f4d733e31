#ifndef VELKOR_DLGFILEDATAALGHTEST_H
#define VELKOR_DLGFILEDATAALGHTEST_H

#include "wrapper/lock_entry.h"

#include <QDialog>
#include <QString>
#include <memory>

namespace Ui {
class DlgFileDataAlghTest;
}

// The dialog in which the developer tries the key files on a lock: a combo box names the key
// file, and three tabs sign and verify, encrypt and decrypt, and compute HMACs with it on the
// lock. It and its pages work on copies of the lock's entry, which share its handle.
class DlgFileDataAlghTest : public QDialog {
    Q_OBJECT

public:
    // Becomes the current key test dialog, which its pages ask for the key file. The lock's entry
    // is opened anew should the lock be replugged while the dialog is open.
    DlgFileDataAlghTest(QWidget *parent, LockEntry &lock);
    ~DlgFileDataAlghTest() override;

    // The dialog built last and still open; null when there is none.
    static DlgFileDataAlghTest *current();

    // The chosen key file's name; empty when the lock has no key file.
    QString getCurKeyFileName() const;
    // Chooses the key file of that name, when the lock has one.
    void chooseKeyFile(const QString &name);

    // After an operation of a page failed on its copy of the entry: when the lock was replugged,
    // opens it anew, says so, and asks for the user PIN that key operations need. The page's copy
    // takes the lock as it is now. True when the operation may be tried again.
    bool followReplug(QWidget *page, LockEntry &pageLock);
    // Whether the lock was opened anew while the dialog was open.
    bool reopenedLock() const { return reopened_; }

private:
    void addTestPages();
    void fillKeyFiles();

    std::unique_ptr<Ui::DlgFileDataAlghTest> ui_;
    LockEntry *source_;
    LockEntry lock_;
    bool reopened_ = false;
};

#endif

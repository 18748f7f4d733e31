#ifndef VELKOR_DLGFILEDATAALGHTEST_H
#define VELKOR_DLGFILEDATAALGHTEST_H

#include "key_test_page.h"
#include "wrapper/lock_entry.h"

#include <QDialog>
#include <QString>
#include <memory>

namespace Ui {
class DlgFileDataAlghTest;
}

// The dialog in which the developer tries the key files on a lock: a combo box names the key
// file, and three tabs sign and verify, encrypt and decrypt, and compute HMACs with it on the
// lock. It and its pages work on copies of the lock's entry, which share its handle: it is run
// through runDialog(), which holds the lock list still meanwhile, so no device change closes it.
class DlgFileDataAlghTest : public QDialog, public KeyTestHost {
    Q_OBJECT

public:
    // Registers itself as the host its pages ask for the key file. The lock's entry
    // is opened anew should the lock be replugged while the dialog is open.
    DlgFileDataAlghTest(QWidget *parent, LockEntry &lock);
    ~DlgFileDataAlghTest() override;

    // The dialog built last and still open; null when there is none.
    static DlgFileDataAlghTest *current();

    // The chosen key file's name; empty when the lock has no key file.
    QString getCurKeyFileName() const override;
    // Chooses the key file of that name, when the lock has one.
    void chooseKeyFile(const QString &name);

    // When the lock was replugged: says so, and asks for the user PIN that key operations need.
    bool followReplug(QWidget *page, LockEntry &pageLock) override;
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

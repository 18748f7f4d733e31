#ifndef VELKOR_DLGFILEDATAALGHTEST_H
#define VELKOR_DLGFILEDATAALGHTEST_H

#include "shell/lock_in_use.h"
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
    // Becomes the current key test dialog, which its pages ask for the key file.
    DlgFileDataAlghTest(QWidget *parent, const LockEntry &lock);
    ~DlgFileDataAlghTest() override;

    // The dialog built last and still open; null when there is none.
    static DlgFileDataAlghTest *current();

    // The chosen key file's name; empty when the lock has no key file.
    QString getCurKeyFileName() const;

private:
    void addTestPages();
    void fillKeyFiles();

    std::unique_ptr<Ui::DlgFileDataAlghTest> ui_;
    // The copies share the entry's handle without owning it: following a device change while
    // the dialog is open could close that handle, and a lock found then could get its number.
    const LockInUse inUse_;
    LockEntry lock_;
};

#endif

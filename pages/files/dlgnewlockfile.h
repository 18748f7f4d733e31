#ifndef VELKOR_DLGNEWLOCKFILE_H
#define VELKOR_DLGNEWLOCKFILE_H

#include "wrapper/lock_entry.h"

#include <QDialog>
#include <QString>
#include <memory>

namespace Ui {
class DlgNewLockFile;
}

// Asks for the name, size and user access right of a new data file. Checks them, refusing a name
// already taken on the lock, but does not talk to the lock: the caller creates the file.
class DlgNewLockFile : public QDialog {
    Q_OBJECT

public:
    explicit DlgNewLockFile(QWidget *parent = nullptr);
    ~DlgNewLockFile() override;

    // The lock's files, for refusing a name that is taken (whatever its letter case).
    void setExistingFiles(const std::list<LockFileEntry> &files);

    // What was entered when OK was last pressed; read them once the dialog was accepted.
    const QString &name() const { return name_; }
    const QString &sizeText() const { return sizeText_; }
    // VK_ACCESS_READ_ONLY or VK_ACCESS_READ_WRITE.
    uint16_t accessRight() const { return accessRight_; }

private slots:
    void on_pushButton_ok_clicked();
    void on_pushButton_cancel_clicked();

private:
    // The text of the first check that fails, or null when all pass.
    const char *refusal() const;

    std::unique_ptr<Ui::DlgNewLockFile> ui_;
    std::list<LockFileEntry> existingFiles_;
    QString name_;
    QString sizeText_;
    uint16_t accessRight_ = VK_ACCESS_READ_ONLY;
};

#endif

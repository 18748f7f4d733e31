#ifndef VELKOR_DLGVERIFYPIN_H
#define VELKOR_DLGVERIFYPIN_H

#include <QDialog>
#include <cstdint>
#include <memory>

class LockEntry;

namespace Ui {
class DlgVerifyPIN;
}

// Asks for the user or developer PIN of a lock and verifies it on the lock; accepted once the
// lock took it. Failures show in red and leave the dialog open for another try.
class DlgVerifyPIN : public QDialog {
    Q_OBJECT

public:
    explicit DlgVerifyPIN(QWidget *parent = nullptr);
    ~DlgVerifyPIN() override;

    // PIN type 1 asks for the user PIN (8 characters); any other type for the developer PIN
    // (24), and goes to the lock as it is. The entry starts with the factory PIN of the type.
    // A null lock changes nothing.
    void setDevice(LockEntry *lock, uint8_t pinType);

private slots:
    void on_pushButton_cancel_clicked();
    void on_pushButton_ok_clicked();

private:
    std::unique_ptr<Ui::DlgVerifyPIN> ui_;
    LockEntry *lock_ = nullptr;
    uint8_t pinType_ = 0;
};

#endif

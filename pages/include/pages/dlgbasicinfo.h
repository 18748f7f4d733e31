#ifndef VELKOR_DLGBASICINFO_H
#define VELKOR_DLGBASICINFO_H

#include "pages/lock_page.h"

#include <cstdint>
#include <memory>

namespace Ui {
class DlgBasicInfo;
}

// The page for the identity, capacities and PIN states of the lock: copies its PID, sets a new
// PID from a seed, verifies its PINs and resets it to its factory state.
class DlgBasicInfo : public LockPage {
    Q_OBJECT

public:
    explicit DlgBasicInfo(QWidget *parent = nullptr);
    ~DlgBasicInfo() override;

    void clear() override;
    void setLock(LockEntry *lock) override;

public slots:
    // Reads the lock's free capacity again and shows it; without a lock, nothing.
    void refreshFreeCapacity();
    // Shows whether each PIN is verified, as the lock's entry last read it.
    void refreshPinStates();

signals:
    // The lock's PIN state was read again: its node in the tree should show it.
    void lockStateChanged(LockEntry *lock);
    // The lock's PIN state was read again and differs from before: what the lock lists may too.
    void pinStatesChanged(LockEntry *lock);
    // The lock's information was read again and its PID may have changed: its node belongs in
    // the group of its PID now, selected.
    void lockReloaded(LockEntry *lock);
    // The lock was reset to its factory state and read again, its files included: every page
    // shows it anew.
    void lockReset(LockEntry *lock);

private slots:
    void on_pushButton_set_PID_clicked();
    void on_pushButton_user_pin_verify_clicked();
    void on_pushButton_devp_pin_verify_clicked();
    void on_pushButton_reset_to_factory_clicked();
    void on_pushButton_import_seed_file_clicked();
    void on_pushButton_PID_copy_clicked();

private:
    void verifyPin(uint8_t pinType);
    // Why the lock shows no information, when it could not be read or opened.
    void showLockFailure(const LockEntry &lock);

    std::unique_ptr<Ui::DlgBasicInfo> ui_;
};

#endif

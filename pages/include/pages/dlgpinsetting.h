#ifndef VELKOR_DLGPINSETTING_H
#define VELKOR_DLGPINSETTING_H

#include "pages/lock_page.h"

#include <memory>

namespace Ui {
class DlgPINSetting;
}

// The page for the PINs of the lock: changes the developer or the user PIN and, with it, how
// many wrong tries the lock allows. The entries keep what was typed across locks.
class DlgPINSetting : public LockPage {
    Q_OBJECT

public:
    explicit DlgPINSetting(QWidget *parent = nullptr);
    ~DlgPINSetting() override;

signals:
    // The lock's developer PIN was changed: its node in the tree should show it.
    void lockStateChanged(LockEntry *lock);

private slots:
    void on_pushButton_devp_pin_modify_clicked();
    void on_pushButton_user_pin_modify_clicked();

private:
    std::unique_ptr<Ui::DlgPINSetting> ui_;
};

#endif

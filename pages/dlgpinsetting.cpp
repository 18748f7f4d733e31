#include "pages/dlgpinsetting.h"
#include "ui_dlgpinsetting.h"

#include "lock_call.h"
#include "shell/busy_cursor.h"
#include "shell/failure_line.h"
#include "shell/lock_settings.h"
#include "shell/message_box.h"
#include "shell/text_table.h"

#include <algorithm>

namespace {

// The entries of one PIN's change.
struct PinEntries {
    const QLineEdit *oldPin;
    const QLineEdit *newPin;
    const QLineEdit *confirmation;
    const QLineEdit *retryLimit;
};

// An empty entry, or text that is not a decimal number, means no limit (0). A number too large
// for the lock stays too large, so that the lock API refuses it rather than receiving it cut to
// 16 bits.
uint16_t retryLimitOf(const QString &text) {
    const QString number = text.trimmed();
    const bool digitsOnly = !number.isEmpty() && std::all_of(number.begin(), number.end(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
    if (!digitsOnly) {
        return 0;
    }
    bool fits = false;
    const uint value = number.toUInt(&fits);
    return fits ? static_cast<uint16_t>(std::min<uint>(value, UINT16_MAX)) : UINT16_MAX;
}

// Checks the entries, then changes the PIN on the lock. Every refusal and failure is reported;
// true once the lock took the new PIN.
bool changePin(QWidget *page, LockEntry &lock, const PinEntries &entries, uint8_t pinType,
               bool oldPinMayBeEmpty) {
    if (entries.oldPin->text().isEmpty() && !oldPinMayBeEmpty) {
        showMessage(page, translate("请输入旧PIN！"));
        return false;
    }
    if (entries.newPin->text().isEmpty()) {
        showMessage(page, translate("请输入新PIN！"));
        return false;
    }
    if (entries.newPin->text() != entries.confirmation->text()) {
        showMessage(page, translate("确认PIN和新PIN不一致！"));
        return false;
    }
    const uint16_t retryLimit = retryLimitOf(entries.retryLimit->text());
    QByteArray oldPin = entries.oldPin->text().toLocal8Bit();
    QByteArray newPin = entries.newPin->text().toLocal8Bit();
    uint32_t code = 0;
    {
        const BusyCursor busy;
        code = callOnLock(lock, [&](uint32_t handle) {
            return vk_change_pin(handle, pinType, retryLimit, oldPin.constData(), newPin.constData());
        });
    }
    wipe(oldPin);
    wipe(newPin);
    if (code != 0) {
        showMessage(page, failureLine("修改失败！", code));
        return false;
    }
    return true;
}

} // namespace

DlgPINSetting::DlgPINSetting(QWidget *parent) : LockPage(parent), ui_(std::make_unique<Ui::DlgPINSetting>()) {
    ui_->setupUi(this);
}

DlgPINSetting::~DlgPINSetting() = default;

void DlgPINSetting::on_pushButton_devp_pin_modify_clicked() {
    LockEntry *lock = this->lock();
    if (lock == nullptr) {
        return;
    }
    const PinEntries entries{ui_->lineEdit_devp_pin_old, ui_->lineEdit_devp_pin_new,
                             ui_->lineEdit_devp_pin_confirm, ui_->lineEdit_devp_pin_try_max};
    if (!changePin(this, *lock, entries, VK_PIN_DEVELOPER, false)) {
        return;
    }
    {
        const BusyCursor busy;
        lock->reloadDeveloperPinChanged();
    }
    emit lockStateChanged(lock);
    showMessage(this, translate("修改成功！"));
}

void DlgPINSetting::on_pushButton_user_pin_modify_clicked() {
    LockEntry *lock = this->lock();
    if (lock == nullptr) {
        return;
    }
    {
        const BusyCursor busy;
        lock->reloadDeveloperPinVerified();
    }
    // With the developer PIN verified, the lock takes the user PIN without the old one.
    const PinEntries entries{ui_->lineEdit_user_pin_old, ui_->lineEdit_user_pin_new,
                             ui_->lineEdit_user_pin_confirm, ui_->lineEdit_user_pin_try_max};
    if (changePin(this, *lock, entries, VK_PIN_USER, lock->developerPinVerified())) {
        showMessage(this, translate("修改成功！"));
    }
}

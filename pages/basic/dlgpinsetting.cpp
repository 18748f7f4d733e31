#include "pages/dlgpinsetting.h"
#include "ui_dlgpinsetting.h"

#include "lock_call.h"
#include "pin_report.h"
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

// Locks allow 1 to 15 tries; no limit is asked for with 0.
constexpr uint kMostTries = 15;

// The retry limit the entry asks for: none (0) when it is empty, else a whole number of tries
// the lock allows. False for anything else, which is refused rather than taken for no limit.
bool retryLimitOf(const QString &text, uint16_t &limit) {
    const QString number = text.trimmed();
    if (number.isEmpty()) {
        limit = 0;
        return true;
    }
    const bool digitsOnly = std::all_of(
        number.begin(), number.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
    bool fits = false;
    const uint value = number.toUInt(&fits);
    if (!digitsOnly || !fits || value < 1 || value > kMostTries) {
        return false;
    }
    limit = static_cast<uint16_t>(value);
    return true;
}

// Checks the entries, then changes the PIN on the lock. Every refusal and failure is reported;
// true once the lock took the new PIN.
bool changePin(QWidget *page, LockEntry &lock, const PinEntries &entries, uint8_t pinType,
               bool oldPinMayBeEmpty) {
    if (entries.oldPin->text().isEmpty() && !oldPinMayBeEmpty) {
        showFailure(page, translate("请输入旧PIN！"));
        return false;
    }
    if (entries.newPin->text().isEmpty()) {
        showFailure(page, translate("请输入新PIN！"));
        return false;
    }
    if (entries.newPin->text() != entries.confirmation->text()) {
        showFailure(page, translate("确认PIN和新PIN不一致！"));
        return false;
    }
    uint16_t retryLimit = 0;
    if (!retryLimitOf(entries.retryLimit->text(), retryLimit)) {
        showFailure(page, translate("最大尝试次数须为1~15的整数；留空则不限次数！"));
        return false;
    }
    QByteArray oldPin = entries.oldPin->text().toLocal8Bit();
    QByteArray newPin = entries.newPin->text().toLocal8Bit();
    const uint32_t code = callOnLock(lock, [&](uint32_t handle) {
        return vk_change_pin(handle, pinType, retryLimit, oldPin.constData(), newPin.constData());
    });
    wipe(oldPin);
    wipe(newPin);
    if (code != 0) {
        showFailure(page, pinFailureReport(lock, pinType, "修改失败！", code));
        return false;
    }
    return true;
}

} // namespace

DlgPINSetting::DlgPINSetting(QWidget *parent) : LockPage(parent), ui_(std::make_unique<Ui::DlgPINSetting>()) {
    ui_->setupUi(this);
    setLockActions({ui_->pushButton_devp_pin_modify, ui_->pushButton_user_pin_modify});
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
    onLockWorker(*lock, [lock]() { return lock->reloadPinFlags(); });
    emit lockStateChanged(lock);
    showMessage(this, translate("修改成功！"));
}

void DlgPINSetting::on_pushButton_user_pin_modify_clicked() {
    LockEntry *lock = this->lock();
    if (lock == nullptr) {
        return;
    }
    onLockWorker(*lock, [lock]() { return lock->reloadVerifiedPins(); });
    // With the developer PIN verified, the lock takes the user PIN without the old one.
    const PinEntries entries{ui_->lineEdit_user_pin_old, ui_->lineEdit_user_pin_new,
                             ui_->lineEdit_user_pin_confirm, ui_->lineEdit_user_pin_try_max};
    if (changePin(this, *lock, entries, VK_PIN_USER, lock->developerPinVerified())) {
        showMessage(this, translate("修改成功！"));
    }
}

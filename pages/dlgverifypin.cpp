/*
 * A PIN verification dialog. setDevice picks the lock and the PIN kind, limits the entry's length
 * and prefills the factory PIN from settings. OK sends the typed PIN once through callOnLock and
 * accepts on success; otherwise it shows the failure report in the dialog, including the tries
 * left when the PIN was wrong.
 */
#include "pages/dlgverifypin.h"
#include "ui_dlgverifypin.h"

#include "lock_call.h"
#include "pin_report.h"
#include "shell/lock_settings.h"
#include "shell/text_table.h"
#include "wrapper/lock_entry.h"

namespace {

constexpr int kUserPinLength = 8;
constexpr int kDeveloperPinLength = 24;

} // namespace

DlgVerifyPIN::DlgVerifyPIN(QWidget *parent) : QDialog(parent), ui_(std::make_unique<Ui::DlgVerifyPIN>()) {
    ui_->setupUi(this);
}

DlgVerifyPIN::~DlgVerifyPIN() = default;

void DlgVerifyPIN::setDevice(LockEntry *lock, uint8_t pinType) {
    if (lock == nullptr) {
        return;
    }
    lock_ = lock;
    pinType_ = pinType;
    const bool userPin = pinType == VK_PIN_USER;
    QByteArray factoryPin = userPin ? factoryUserPinSetting() : factoryDeveloperPinSetting();
    ui_->lineEdit_pin->setMaxLength(userPin ? kUserPinLength : kDeveloperPinLength);
    ui_->lineEdit_pin->setText(QString::fromLocal8Bit(factoryPin));
    wipe(factoryPin);
}

void DlgVerifyPIN::on_pushButton_cancel_clicked() {
    reject();
}

void DlgVerifyPIN::on_pushButton_ok_clicked() {
    if (lock_ == nullptr) {
        return;
    }
    // An empty entry shows an error and nothing is sent to the lock.
    if (ui_->lineEdit_pin->text().isEmpty()) {
        ui_->label_error->setText(translate("请输入PIN！"));
        return;
    }
    // A lock that does not open is reported as such, not as the lock API's refusal of handle 0.
    QByteArray pin = ui_->lineEdit_pin->text().toLocal8Bit();
    const uint8_t pinType = pinType_;
    const uint32_t code = callOnLock(
        *lock_, [&pin, pinType](uint32_t handle) { return vk_verify_pin(handle, pinType, pin.constData()); });
    // The PIN is handed to wipe right after the single call, before the result is looked at, so
    // both outcomes follow the wipe.
    wipe(pin);
    if (code == 0) {
        accept();
        return;
    }
    ui_->label_error->setText(pinFailureReport(*lock_, pinType_, "验证失败！", code));
}

/*
 * A dialog that verifies a user or developer PIN on one lock. setDevice has to come first: it
 * picks the PIN kind, names the lock in the heading, limits the entry's length and prefills the
 * factory PIN from settings. OK sends the PIN through callOnLock and accepts on success; otherwise
 * it shows the failure report in the dialog. When the first try fails and the lock turns out to
 * have been replugged and reopened, the PIN is sent once more and the user is told.
 */
#include "pages/dlgverifypin.h"
#include "ui_dlgverifypin.h"

#include "lock_call.h"
#include "pin_report.h"
#include "replug.h"
#include "shell/lock_settings.h"
#include "shell/message_box.h"
#include "shell/text_table.h"
#include "wrapper/lock_entry.h"
#include "wrapper/lock_texts.h"

#include <QCheckBox>
#include <QLineEdit>

namespace {

constexpr int kUserPinLength = 8;
constexpr int kDeveloperPinLength = 24;

} // namespace

DlgVerifyPIN::DlgVerifyPIN(QWidget *parent) : QDialog(parent), ui_(std::make_unique<Ui::DlgVerifyPIN>()) {
    ui_->setupUi(this);
    // Typed unseen, unless the user asks to see it.
    connect(ui_->checkBox_show_pin, &QCheckBox::toggled, this, [this](bool shown) {
        ui_->lineEdit_pin->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    });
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
    ui_->label_pin_target->setText(translate(userPin ? "校验加密锁%1的用户PIN" : "校验加密锁%1的开发者PIN")
                                       .arg(lock->identityRead() ? lock->serialNumber() : noValueText()));
    ui_->lineEdit_pin->setMaxLength(userPin ? kUserPinLength : kDeveloperPinLength);
    ui_->lineEdit_pin->setText(QString::fromLocal8Bit(factoryPin));
    wipe(factoryPin);
}

void DlgVerifyPIN::on_pushButton_cancel_clicked() {
    reject();
}

// Without a lock set through setDevice, OK does nothing. An empty entry shows an error and sends
// nothing to the lock.
void DlgVerifyPIN::on_pushButton_ok_clicked() {
    if (lock_ == nullptr) {
        return;
    }
    if (ui_->lineEdit_pin->text().isEmpty()) {
        ui_->label_error->setText(translate("请输入PIN！"));
        return;
    }
    // A lock that does not open is reported as such, not as the lock API's refusal of handle 0.
    QByteArray pin = ui_->lineEdit_pin->text().toLocal8Bit();
    const uint8_t pinType = pinType_;
    const auto verify = [this, &pin, pinType]() {
        return callOnLock(*lock_, [&pin, pinType](uint32_t handle) {
            return vk_verify_pin(handle, pinType, pin.constData());
        });
    };
    uint32_t code = verify();
    // A lock replugged while the dialog was open takes the PIN once opened anew.
    const bool reopened = code != 0 && reopenIfReplugged(*lock_);
    if (reopened) {
        code = verify();
    }
    // The PIN is handed to wipe before the message box, which waits for the user, and before
    // either outcome is handled.
    wipe(pin);
    if (reopened) {
        showMessage(this, reopenedAfterReplugText());
    }
    if (code == 0) {
        accept();
        return;
    }
    ui_->label_error->setText(pinFailureReport(*lock_, pinType_, "验证失败！", code));
}

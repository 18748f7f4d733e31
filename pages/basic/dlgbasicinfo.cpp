/*
 * Shows the chosen lock's identity, capacities, production time, type and PIN states, and runs its
 * PID setting, PIN verification and factory reset. Commands go to the lock through onLockWorker
 * together with callOpened or callOnLock. After a change, the entry reloads the items that changed
 * and the page emits lockReloaded, lockReset, pinStatesChanged or lockStateChanged so other views
 * can follow. A field the entry did not read shows the placeholder text. Seed bytes, whether typed
 * or read from a file, are handed to wipe once they have been used.
 */
#include "pages/dlgbasicinfo.h"
#include "ui_dlgbasicinfo.h"

#include "lock_call.h"
#include "pages/dlgverifypin.h"
#include "shell/dialog_runner.h"
#include "shell/failure_line.h"
#include "shell/file_dialog.h"
#include "shell/lock_settings.h"
#include "shell/message_box.h"
#include "shell/text_table.h"
#include "wrapper/lock_texts.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>

namespace {

// Bounds in bytes of the local encoding, checked before any seed reaches the lock: a 3-byte seed
// is refused, and 4 or 32 bytes are accepted.
constexpr int kMinSeedLength = 4;
constexpr int kMaxSeedLength = 32;
// The seed entry holds 32 UTF-16 units, and none takes more than four bytes of UTF-8: reading
// further would only fetch what the entry cuts off, from a file that may be of any size.
constexpr qint64 kSeedFileReadLimit = kMaxSeedLength * 4;

// The item's text when the lock gave the item, else the text for an unknown value.
QString shownIf(bool read, const QString &text) {
    return read ? text : noValueText();
}

// Sends the seed's bytes with vk_set_pid on the lock's worker and returns the lock API code, where
// 0 is success. Only on success does the entry reread its PID, so a failure leaves the cached PID
// unchanged.
uint32_t setPidFromSeed(LockEntry &lock, const QByteArray &seed) {
    return onLockWorker(lock, [&lock, &seed]() {
        const uint32_t code = callOpened(lock, [&seed](uint32_t handle) {
            return vk_set_pid(handle, seed.constData(), static_cast<uint32_t>(seed.size()));
        });
        if (code == 0) {
            lock.reloadPid();
        }
        return code;
    });
}

// A reset can change any item, so on success the entry reloads everything it holds rather than a
// single item; on failure it keeps its cached values.
uint32_t resetToFactory(LockEntry &lock) {
    return onLockWorker(lock, [&lock]() {
        const uint32_t code = callOpened(lock, vk_factory_reset);
        if (code == 0) {
            lock.loadAll();
        }
        return code;
    });
}

} // namespace

// The failure label stays hidden until showLockFailure finds text for it.
DlgBasicInfo::DlgBasicInfo(QWidget *parent) : LockPage(parent), ui_(std::make_unique<Ui::DlgBasicInfo>()) {
    ui_->setupUi(this);
    ui_->label_lock_failure->hide();
    setLockActions({ui_->pushButton_set_PID, ui_->pushButton_user_pin_verify, ui_->pushButton_devp_pin_verify,
                    ui_->pushButton_reset_to_factory});
}

DlgBasicInfo::~DlgBasicInfo() = default;

// refreshPinStates runs after the base clear, so the PIN buttons reflect whatever lock() returns
// once the base clear is done.
void DlgBasicInfo::clear() {
    LockPage::clear();
    ui_->lineEdit_PID->clear();
    for (QLabel *field :
         {ui_->label_chip_sn, ui_->label_shell_sn, ui_->label_fireware_version, ui_->label_total_capacity,
          ui_->label_free_capacity, ui_->label_product_date, ui_->label_lock_type}) {
        field->setText(noValueText());
    }
    ui_->label_lock_failure->clear();
    ui_->label_lock_failure->hide();
    refreshPinStates();
}

// A null lock is ignored and leaves the page showing what it showed before. An unread PID leaves
// the PID entry empty rather than showing the placeholder.
void DlgBasicInfo::setLock(LockEntry *lock) {
    if (lock == nullptr) {
        return;
    }
    LockPage::setLock(lock);
    ui_->lineEdit_PID->setText(lock->hasRead(LockInfo::Pid) ? QString::number(lock->pid()) : QString());
    ui_->label_chip_sn->setText(shownIf(lock->identityRead(), lock->serialNumber()));
    ui_->label_shell_sn->setText(shownIf(lock->hasRead(LockInfo::HousingNumber), lock->housingNumber()));
    ui_->label_fireware_version->setText(
        shownIf(lock->hasRead(LockInfo::FirmwareVersion), lock->firmwareVersion()));
    ui_->label_total_capacity->setText(
        shownIf(lock->hasRead(LockInfo::TotalCapacity), sizeText(lock->totalCapacity())));
    ui_->label_free_capacity->setText(
        shownIf(lock->hasRead(LockInfo::FreeCapacity), sizeText(lock->freeCapacity())));
    ui_->label_product_date->setText(shownIf(lock->hasRead(LockInfo::ProductionTime),
                                             timeText(static_cast<uint32_t>(lock->productionTime()))));
    // The type is shown as one of two texts, chosen by isUserLock, and only once the entry has
    // read it.
    ui_->label_lock_type->setText(shownIf(lock->hasRead(LockInfo::UserLock),
                                          lock->isUserLock() ? translate("用户锁") : translate("控制锁")));
    showLockFailure(*lock);
    refreshPinStates();
}

// An unread identity takes precedence over an open failure. An open failure is shown only when
// there is no handle and a failure code was recorded; otherwise the label is emptied and hidden.
void DlgBasicInfo::showLockFailure(const LockEntry &lock) {
    QString failure;
    if (!lock.identityRead()) {
        failure = translate("未能读出加密锁的信息！");
    } else if (lock.handle() == 0 && lock.openFailure() != 0) {
        failure = failureLine("打开锁失败，", lock.openFailure());
    }
    ui_->label_lock_failure->setText(failure);
    ui_->label_lock_failure->setVisible(!failure.isEmpty());
}

// The reload's result is not checked: the label falls back to the placeholder through hasRead when
// the free capacity is unknown.
void DlgBasicInfo::refreshFreeCapacity() {
    LockEntry *lock = this->lock();
    if (lock == nullptr) {
        return;
    }
    onLockWorker(*lock, [lock]() { return lock->reloadFreeCapacity(); });
    ui_->label_free_capacity->setText(
        shownIf(lock->hasRead(LockInfo::FreeCapacity), sizeText(lock->freeCapacity())));
}

void DlgBasicInfo::refreshPinStates() {
    const LockEntry *lock = this->lock();
    const bool userVerified = lock != nullptr && lock->userPinVerified();
    const bool developerVerified = lock != nullptr && lock->developerPinVerified();
    ui_->pushButton_user_pin_verify->setText(userVerified ? translate("用户PIN(已验证)")
                                                          : translate("用户PIN(未验证)"));
    ui_->pushButton_devp_pin_verify->setText(developerVerified ? translate("开发者PIN(已验证)")
                                                               : translate("开发者PIN(未验证)"));
}

// Too short or too long a seed is refused before anything is sent. After a successful set, the PID
// entry shows the lock's new PID and other views are told through lockReloaded.
void DlgBasicInfo::on_pushButton_set_PID_clicked() {
    LockEntry *lock = this->lock();
    if (lock == nullptr) {
        showFailure(this, translate("请选择一把加密锁！"));
        return;
    }
    // Counted in bytes of the local encoding, as the lock receives them: eleven Chinese
    // characters fit the entry but not the lock.
    QByteArray seed = ui_->lineEdit_seed->text().toLocal8Bit();
    const bool seedFits = seed.size() >= kMinSeedLength && seed.size() <= kMaxSeedLength;
    // The 0 given for a seed that does not fit is never reported, because the refusal returns
    // first.
    const uint32_t code = seedFits ? setPidFromSeed(*lock, seed) : 0;
    // The wipe comes before every return, so neither the refusal path nor the failure path skips
    // it.
    wipe(seed);
    if (!seedFits) {
        showFailure(this, translate("种子码包含4~32个字符！"));
        return;
    }
    if (code != 0) {
        showFailure(this, failureLine("设置PID失败！", code));
        return;
    }
    ui_->lineEdit_PID->setText(QString::number(lock->pid()));
    emit lockReloaded(lock);
    showMessage(this, translate("设置PID成功！"));
}

void DlgBasicInfo::on_pushButton_user_pin_verify_clicked() {
    verifyPin(VK_PIN_USER);
}

void DlgBasicInfo::on_pushButton_devp_pin_verify_clicked() {
    verifyPin(VK_PIN_DEVELOPER);
}

void DlgBasicInfo::on_pushButton_reset_to_factory_clicked() {
    LockEntry *lock = this->lock();
    if (lock == nullptr) {
        return;
    }
    if (!askConfirmation(this, translate("确定恢复出厂状态？"))) {
        return;
    }
    const uint32_t code = resetToFactory(*lock);
    if (code != 0) {
        showFailure(this, failureLine("恢复失败！", code));
        return;
    }
    emit lockReloaded(lock);
    emit lockReset(lock);
    showMessage(this, translate("恢复成功！"));
}

// A file that cannot be opened also leaves an error set, so it is reported through the same check
// as a failed read. An empty file empties the seed entry.
void DlgBasicInfo::on_pushButton_import_seed_file_clicked() {
    const QString path = askOpenFileName(this, translate("请选择种子文件"));
    if (path.isEmpty()) {
        return;
    }
    QFile file(path);
    QByteArray seed;
    if (file.open(QIODevice::ReadOnly)) {
        // Anything past the limit is left unread; the bytes that are read are decoded as UTF-8
        // into the entry.
        seed = file.read(kSeedFileReadLimit);
    }
    if (file.error() != QFileDevice::NoError) {
        showFailure(this, translate("读取种子码文件失败！"));
        return;
    }
    ui_->lineEdit_seed->setText(QString::fromUtf8(seed));
    wipe(seed);
}

void DlgBasicInfo::on_pushButton_PID_copy_clicked() {
    QGuiApplication::clipboard()->setText(ui_->lineEdit_PID->text());
}

// The verified states are taken before the dialog runs and reread from the lock after it closes.
// pinStatesChanged is emitted only when either state differs; otherwise lockStateChanged is
// emitted.
void DlgBasicInfo::verifyPin(uint8_t pinType) {
    LockEntry *lock = this->lock();
    if (lock == nullptr) {
        return;
    }
    DlgVerifyPIN dialog(this);
    dialog.setDevice(lock, pinType);
    const bool userVerified = lock->userPinVerified();
    const bool developerVerified = lock->developerPinVerified();
    // Whatever the dialog's result: a try may have changed what the lock holds verified.
    runDialog(dialog);
    onLockWorker(*lock, [lock]() { return lock->reloadVerifiedPins(); });
    refreshPinStates();
    if (lock->userPinVerified() != userVerified || lock->developerPinVerified() != developerVerified) {
        emit pinStatesChanged(lock);
    } else {
        emit lockStateChanged(lock);
    }
}

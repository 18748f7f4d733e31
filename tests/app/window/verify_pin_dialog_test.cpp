// The PIN verification dialog on simulated locks, driven through its own widgets.
#include "pages/dlgverifypin.h"
#include "shell/failure_line.h"
#include "shell/settings.h"
#include "shell/status_texts.h"
#include "test_locks.h"
#include "wrapper/lock_list.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

// QtTest fixture. One simulated lock "a" and one LockList are made once for the whole run, while a
// fresh DlgVerifyPIN is built before each case and destroyed after it, so no dialog state carries
// over between cases.
class VerifyPinDialogTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void entryStartsWithTheFactoryPinOfItsType();
    void entryIsHiddenAndNamesThePinAndTheLock();
    void factoryPinsAreSettings();
    void emptyEntryIsRefusedBeforeTheLock();
    void failuresShowTheFailureLineAndStayOpen_data();
    void failuresShowTheFailureLineAndStayOpen();
    void wrongPinTellsTheTriesLeft_data();
    void wrongPinTellsTheTriesLeft();
    void rightPinAccepts();
    void cancelRejects();

private:
    // Widgets are found by object name, so these names must match the dialog's form.
    QLineEdit *entry() const { return dialog_->findChild<QLineEdit *>(QStringLiteral("lineEdit_pin")); }
    QString error() const { return dialog_->findChild<QLabel *>(QStringLiteral("label_error"))->text(); }
    void confirm() { dialog_->findChild<QPushButton *>(QStringLiteral("pushButton_ok"))->click(); }

    // Declared before list_ so that its constructor has set up the simulator and configuration
    // directories before LockList is constructed; keep this order.
    TestLocks locks_;
    LockList list_;
    LockEntry *lock_ = nullptr;
    std::unique_ptr<DlgVerifyPIN> dialog_;
};

void VerifyPinDialogTest::initTestCase() {
    QVERIFY(locks_.isReady());
    QCoreApplication::setOrganizationName(QStringLiteral("Velkor"));
    QCoreApplication::setApplicationName(QStringLiteral("velkor-devtool"));
    // Every expected Chinese string below depends on the zh-cn status texts loaded here.
    QCOMPARE(StatusTexts::instance().loadStatusTexts(VELKOR_ERRORCODE_XML, "zh-cn"), 0);
    QVERIFY(locks_.add("a", 7));
    // build() must return 0 and find exactly lock "a"; lock_ points into list_ and is used by
    // every case.
    QCOMPARE(list_.build(), 0u);
    QCOMPARE(list_.entries().size(), size_t(1));
    lock_ = list_.entries()[0];
}

void VerifyPinDialogTest::init() {
    dialog_ = std::make_unique<DlgVerifyPIN>();
    // Reading the transcript consumes it, so a later received() sees only what this case sends;
    // the result is thrown away.
    locks_.received("a", 0x21); // forget what earlier cases sent
}

void VerifyPinDialogTest::cleanup() {
    dialog_.reset();
}

void VerifyPinDialogTest::entryStartsWithTheFactoryPinOfItsType() {
    QCOMPARE(dialog_->windowTitle(), QStringLiteral("校验PIN"));
    // With no lock the entry stays empty.
    dialog_->setDevice(nullptr, VK_PIN_USER);
    QCOMPARE(entry()->text(), QString());

    dialog_->setDevice(lock_, VK_PIN_USER);
    QCOMPARE(entry()->maxLength(), 8);
    QCOMPARE(entry()->text(), QStringLiteral("27182818"));

    // Type 3 gets the same length and default as the developer PIN.
    for (const uint8_t developer : {uint8_t(VK_PIN_DEVELOPER), uint8_t(3)}) {
        dialog_->setDevice(lock_, developer);
        QCOMPARE(entry()->maxLength(), 24);
        QCOMPARE(entry()->text(), QStringLiteral("314159265358979323846264"));
    }
}

void VerifyPinDialogTest::entryIsHiddenAndNamesThePinAndTheLock() {
    auto *target = dialog_->findChild<QLabel *>(QStringLiteral("label_pin_target"));
    auto *show = dialog_->findChild<QCheckBox *>(QStringLiteral("checkBox_show_pin"));
    QVERIFY(target != nullptr && show != nullptr);
    const QString serial = lock_->serialNumber();
    QVERIFY(!serial.isEmpty());
    dialog_->setDevice(lock_, VK_PIN_USER);
    QCOMPARE(target->text(), QStringLiteral("校验加密锁%1的用户PIN").arg(serial));
    dialog_->setDevice(lock_, VK_PIN_DEVELOPER);
    QCOMPARE(target->text(), QStringLiteral("校验加密锁%1的开发者PIN").arg(serial));

    // Typed unseen until shown, and hidden again.
    QCOMPARE(entry()->echoMode(), QLineEdit::Password);
    QVERIFY(!show->isChecked());
    show->click();
    QCOMPARE(entry()->echoMode(), QLineEdit::Normal);
    show->click();
    QCOMPARE(entry()->echoMode(), QLineEdit::Password);
    // The screen reader names the entry by the label before it.
    QCOMPARE(dialog_->findChild<QLabel *>(QStringLiteral("label"))->buddy(), entry());
}

void VerifyPinDialogTest::factoryPinsAreSettings() {
    SettingsDocument &settings = SettingsDocument::instance();
    QCOMPARE(settings.setSettingValue("config.factory_user_pin", "11112222"), 0);
    // 27 digits, cut to the entry's 24 by its maxLength.
    QCOMPARE(settings.setSettingValue("config.factory_developer_pin", "999999999999999999999999999"), 0);
    dialog_->setDevice(lock_, VK_PIN_USER);
    QCOMPARE(entry()->text(), QStringLiteral("11112222"));
    dialog_->setDevice(lock_, VK_PIN_DEVELOPER);
    QCOMPARE(entry()->text(), QString(24, QLatin1Char('9'))); // no more than the entry holds
    // Empty settings make the dialog fall back to its built-in default.
    QCOMPARE(settings.setSettingValue("config.factory_user_pin", ""), 0);
    QCOMPARE(settings.setSettingValue("config.factory_developer_pin", ""), 0);
    dialog_->setDevice(lock_, VK_PIN_USER);
    QCOMPARE(entry()->text(), QStringLiteral("27182818"));
}

void VerifyPinDialogTest::emptyEntryIsRefusedBeforeTheLock() {
    dialog_->setDevice(lock_, VK_PIN_DEVELOPER);
    entry()->clear();
    confirm();
    QCOMPARE(error(), QStringLiteral("请输入PIN！"));
    // The dialog stays Rejected, and the check below shows no command with opcode 0x21 reached the
    // lock.
    QCOMPARE(dialog_->result(), int(QDialog::Rejected));
    QVERIFY(!locks_.received("a", 0x21));
}

void VerifyPinDialogTest::failuresShowTheFailureLineAndStayOpen_data() {
    QTest::addColumn<int>("pinType");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<uint>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("sent");
    QTest::newRow("wrong developer PIN")
        << int(VK_PIN_DEVELOPER) << QString(24, QLatin1Char('0')) << 0x0200A006u << "VK_ERROR_PIN" << true;
    QTest::newRow("user PIN of 7") << int(VK_PIN_USER) << QStringLiteral("2718281") << 0x02002008u
                                   << "VK_ERROR_PIN_LENGTH" << false;
    QTest::newRow("PIN type 3") << 3 << QStringLiteral("314159265358979323846264") << 0x0200A004u
                                << "VK_ERROR_PARAM" << false;
}

void VerifyPinDialogTest::failuresShowTheFailureLineAndStayOpen() {
    QFETCH(int, pinType);
    QFETCH(QString, pin);
    QFETCH(uint, code);
    QFETCH(QString, name);
    QFETCH(bool, sent);
    const QString statusText =
        QString::fromStdString(StatusTexts::instance().errorTextByName(name.toUtf8().constData()));
    // "Unkown" is what errorTextByName gives here for a name it does not know, so this ensures the
    // row's name is real.
    QVERIFY(statusText != QStringLiteral("Unkown"));

    dialog_->setDevice(lock_, static_cast<uint8_t>(pinType));
    entry()->setText(pin);
    confirm();
    // Only the first line of the label is compared, since more lines may follow it.
    QCOMPARE(
        firstLineOf(error()),
        QStringLiteral("验证失败！错误码: 0x%1(%2)！").arg(code, 8, 16, QLatin1Char('0')).arg(statusText));
    QCOMPARE(dialog_->result(), int(QDialog::Rejected));
    QCOMPARE(locks_.received("a", 0x21), sent);

    // Another try goes through.
    dialog_->setDevice(lock_, VK_PIN_USER);
    confirm();
    QCOMPARE(dialog_->result(), int(QDialog::Accepted));
}

void VerifyPinDialogTest::wrongPinTellsTheTriesLeft_data() {
    QTest::addColumn<bool>("developer");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("hint");
    // One wrong try is made, so a limit of 5 leaves 4 tries and a limit of 1 leaves 0.
    QTest::newRow("developer PIN, 5 tries") << true << 5 << QStringLiteral("\n剩余尝试次数：4");
    QTest::newRow("user PIN, 1 try") << false << 1 << QStringLiteral("\n剩余尝试次数：0");
    // A PIN without a limit has no count to tell.
    QTest::newRow("developer PIN, no limit") << true << 0xFFFF << QString();
}

void VerifyPinDialogTest::wrongPinTellsTheTriesLeft() {
    QFETCH(bool, developer);
    QFETCH(int, limit);
    QFETCH(QString, hint);
    QVERIFY(locks_.setRetryLimit("a", developer, static_cast<uint16_t>(limit)));
    dialog_->setDevice(lock_, developer ? VK_PIN_DEVELOPER : VK_PIN_USER);
    // All nines at the PIN type's full length, which is not the PIN the lock holds.
    entry()->setText(QString(developer ? 24 : 8, QLatin1Char('9')));
    confirm();
    const uint32_t wrongPin = 0x0200A006;
    QCOMPARE(error(), failureLine("验证失败！", wrongPin) + hint);
    // Puts back a limit of 15 with every try left, so later cases on the shared lock do not
    // inherit the spent try or the no-limit setting.
    QVERIFY(locks_.setRetryLimit("a", developer, 15));
}

void VerifyPinDialogTest::rightPinAccepts() {
    dialog_->setDevice(lock_, VK_PIN_DEVELOPER);
    confirm();
    QCOMPARE(dialog_->result(), int(QDialog::Accepted));
    QCOMPARE(error(), QString());
    // After the reload returns 0, developerPinVerified() reflects what the lock now reports.
    QCOMPARE(lock_->reloadVerifiedPins(), 0u);
    QVERIFY(lock_->developerPinVerified());
}

void VerifyPinDialogTest::cancelRejects() {
    dialog_->setDevice(lock_, VK_PIN_DEVELOPER);
    // Preset to Accepted, so the comparison shows that cancel itself sets Rejected.
    dialog_->setResult(QDialog::Accepted);
    dialog_->findChild<QPushButton *>(QStringLiteral("pushButton_cancel"))->click();
    QCOMPARE(dialog_->result(), int(QDialog::Rejected));
    QVERIFY(!locks_.received("a", 0x21));
}

// QTEST_MAIN creates the application and runs the private slots in order; the .moc include is
// needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(VerifyPinDialogTest)
#include "verify_pin_dialog_test.moc"

// The PIN settings page in the main window on simulated locks: the checks before anything is
// sent, the retry limit on the wire, failures with their codes, and the two changes.
#include "page_fixture.h"
#include "pages/dlgpinsetting.h"
#include "shell/status_texts.h"
#include "shell/text_table.h"
#include "wrapper/lock_entry.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

namespace {

// The user PIN a freshly added simulated lock holds; tests compare against it to show that a
// failed or refused change left the lock untouched.
constexpr char kFactoryUserPin[] = "27182818";
// Twenty-four characters, the developer PIN's full length as the entries allow it; its first 23
// characters make the too-short case.
constexpr char kNewDeveloperPin[] = "999988887777666655554444";

} // namespace

// Each test adds lock "a" and opens the window itself, and cleanup closes it, so no window, lock
// or box carries over from one test or data row to the next.
class PinSettingPageTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void entriesAsDesigned();
    void entryChecksComeBeforeTheLock_data();
    void entryChecksComeBeforeTheLock();
    void failuresAreReportedWithTheirCode_data();
    void failuresAreReportedWithTheirCode();
    void retryLimitReachesTheLockAsTyped_data();
    void retryLimitReachesTheLockAsTyped();
    void retryLimitsThatAreNoNumberOfTriesAreRefused_data();
    void retryLimitsThatAreNoNumberOfTriesAreRefused();
    void newDeveloperPinTakesTheHintFromTheNode();
    void emptyOldUserPinNeedsTheVerifiedDeveloperPin();
    void withoutALockTheButtonsDoNothing();
    void messagesReadInEnglish();

private:
    DlgPINSetting *page() const { return fixture_.page<DlgPINSetting>(); }
    QLineEdit *entry(const QString &name) const { return page()->findChild<QLineEdit *>(name); }
    // Fills the entries of one PIN ("devp" or "user") and clicks its button.
    void change(const QString &pin, const QString &oldPin, const QString &newPin, const QString &confirmation,
                const QString &retryLimit = QString());

    PageFixture fixture_;
};

// Every entry is set, even an empty retry limit, so text from an earlier call never leaks in;
// "user" gives entry names such as lineEdit_user_pin_old and the button
// pushButton_user_pin_modify.
void PinSettingPageTest::change(const QString &pin, const QString &oldPin, const QString &newPin,
                                const QString &confirmation, const QString &retryLimit) {
    const QString prefix = QStringLiteral("lineEdit_%1_pin_").arg(pin);
    entry(prefix + QStringLiteral("old"))->setText(oldPin);
    entry(prefix + QStringLiteral("new"))->setText(newPin);
    entry(prefix + QStringLiteral("confirm"))->setText(confirmation);
    entry(prefix + QStringLiteral("try_max"))->setText(retryLimit);
    // A disabled button ignores click(), which withoutALockTheButtonsDoNothing relies on.
    page()->findChild<QPushButton *>(QStringLiteral("pushButton_%1_pin_modify").arg(pin))->click();
}

void PinSettingPageTest::initTestCase() {
    // A failing initTestCase makes QtTest skip every test function, since none can run without the
    // simulated locks and status texts.
    QVERIFY(fixture_.start());
}

void PinSettingPageTest::cleanup() {
    // Runs after each test and each data row: no box may have appeared under the wait cursor, no
    // override cursor may remain, and finish must remove every lock.
    QVERIFY(!fixture_.boxUnderWaitCursor);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QVERIFY(fixture_.finish());
}

void PinSettingPageTest::entriesAsDesigned() {
    // No lock is added: the limits, echo modes and placeholders checked here belong to the page
    // itself.
    fixture_.openWindow();
    const struct {
        const char *name;
        int maxLength;
        const char *placeholder;
    } entries[] = {
        {"lineEdit_devp_pin_old", 24, "24个字符"},
        {"lineEdit_devp_pin_new", 24, "24个字符"},
        {"lineEdit_devp_pin_confirm", 24, "24个字符"},
        {"lineEdit_user_pin_old", 8, "8个字符；开发者PIN已验证，则无需输入；"},
        {"lineEdit_user_pin_new", 8, "8个字符"},
        {"lineEdit_user_pin_confirm", 8, "8个字符"},
    };
    for (const auto &expected : entries) {
        QLineEdit *pin = entry(QLatin1String(expected.name));
        // Lengths of 24 and 8 match kNewDeveloperPin and kFactoryUserPin, so the valid PINs used
        // elsewhere fit the entries whole.
        QCOMPARE(pin->maxLength(), expected.maxLength);
        QCOMPARE(pin->echoMode(), QLineEdit::Password);
        QCOMPARE(pin->placeholderText(), QString::fromUtf8(expected.placeholder));
    }
    // The retry limit's entry tells what it takes, and what empty means.
    for (const char *name : {"lineEdit_devp_pin_try_max", "lineEdit_user_pin_try_max"}) {
        QCOMPARE(entry(QLatin1String(name))->echoMode(), QLineEdit::Normal);
        QCOMPARE(entry(QLatin1String(name))->placeholderText(), QStringLiteral("1~15；留空则不限次数"));
    }
}

// Each row trips one of the page's own checks, and its message must be the only box shown.
void PinSettingPageTest::entryChecksComeBeforeTheLock_data() {
    QTest::addColumn<QString>("pin");
    QTest::addColumn<QString>("oldPin");
    QTest::addColumn<QString>("newPin");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("message");
    const QString factory = QLatin1String(TestLocks::kFactoryDeveloperPin);
    const QString next = QLatin1String(kNewDeveloperPin);
    QString oneOff = next;
    // Only the last of the 24 characters changes, "…4444" becoming "…4445", so the confirmation
    // differs in the final position alone.
    oneOff[23] = QLatin1Char('5');
    QTest::newRow("developer, no old PIN") << "devp" << QString() << next << next << "请输入旧PIN！";
    QTest::newRow("developer, no new PIN") << "devp" << factory << QString() << QString() << "请输入新PIN！";
    QTest::newRow("developer, confirmation one off")
        << "devp" << factory << next << oneOff << "确认PIN和新PIN不一致！";
    // The old user PIN may be empty only once the developer PIN is verified, which a freshly
    // opened window has not done, so the page asks for it.
    QTest::newRow("user, no old PIN, developer not verified") << "user" << QString() << "11112222"
                                                              << "11112222"
                                                              << "请输入旧PIN！";
    QTest::newRow("user, no new PIN") << "user" << kFactoryUserPin << QString() << "11112222"
                                      << "请输入新PIN！";
    QTest::newRow("user, confirmation one off") << "user" << kFactoryUserPin << "11112222"
                                                << "11112223"
                                                << "确认PIN和新PIN不一致！";
}

void PinSettingPageTest::entryChecksComeBeforeTheLock() {
    QFETCH(QString, pin);
    QFETCH(QString, oldPin);
    QFETCH(QString, newPin);
    QFETCH(QString, confirmation);
    QFETCH(QString, message);
    QVERIFY(fixture_.locks().add("a", 1));
    fixture_.openWindow();
    // Drains what reading the lock sent while the window opened, so the next takeCommands holds
    // only what the click sent.
    fixture_.takeCommands("a");

    // A valid retry limit of 3 keeps the retry-limit check from refusing the change instead of the
    // check under test.
    change(pin, oldPin, newPin, confirmation, QStringLiteral("3"));
    QCOMPARE(fixture_.boxTexts(), QStringList{message});
    QCOMPARE(fixture_.boxes[0].title, QStringLiteral("Velkor开发商工具"));
    QCOMPARE(fixture_.boxes[0].buttons, QStringList{QStringLiteral("确定")});
    // No opcode 0x22 payload reached the lock, so the refusal happened before anything was sent.
    QVERIFY(fixture_.payloadsOf(fixture_.takeCommands("a"), 0x22).isEmpty());
    // The entries stay as typed.
    QCOMPARE(entry(QStringLiteral("lineEdit_%1_pin_confirm").arg(pin))->text(), confirmation);
}

void PinSettingPageTest::failuresAreReportedWithTheirCode_data() {
    QTest::addColumn<QString>("pin");
    QTest::addColumn<QString>("oldPin");
    QTest::addColumn<QString>("newPin");
    QTest::addColumn<QString>("retryLimit");
    QTest::addColumn<uint>("code");
    QTest::addColumn<QString>("statusName");
    QTest::addColumn<bool>("sent");
    const QString factory = QLatin1String(TestLocks::kFactoryDeveloperPin);
    const QString next = QLatin1String(kNewDeveloperPin);
    // A 23-character developer PIN fails with VK_ERROR_PIN_LENGTH and, as sent is false, without
    // anything reaching the lock.
    QTest::newRow("developer PIN of 23")
        << "devp" << factory << next.left(23) << "" << 0x02002008u << "VK_ERROR_PIN_LENGTH" << false;
    // Old and new are swapped: the new PIN is offered as the old one, so the lock itself answers
    // VK_ERROR_PIN.
    QTest::newRow("wrong old developer PIN")
        << "devp" << next << factory << "" << 0x0200A006u << "VK_ERROR_PIN" << true;
    // 87654321 is not the user PIN the fresh lock holds, so the lock answers VK_ERROR_PIN.
    QTest::newRow("wrong old user PIN") << "user"
                                        << "87654321"
                                        << "11112222"
                                        << "" << 0x0200A006u << "VK_ERROR_PIN" << true;
}

void PinSettingPageTest::failuresAreReportedWithTheirCode() {
    QFETCH(QString, pin);
    QFETCH(QString, oldPin);
    QFETCH(QString, newPin);
    QFETCH(QString, retryLimit);
    QFETCH(uint, code);
    QFETCH(QString, statusName);
    QFETCH(bool, sent);
    QVERIFY(fixture_.locks().add("a", 1));
    fixture_.openWindow();
    fixture_.takeCommands("a");

    // The new PIN doubles as its confirmation so that check passes and the failure comes from the
    // length or from the lock.
    change(pin, oldPin, newPin, newPin, retryLimit);
    QString expected =
        PageFixture::failureText(QStringLiteral("修改失败！"), code, statusName.toUtf8().constData());
    // A wrong old PIN cost one of the tries the lock allows for that PIN, and the lock tells how
    // many are left.
    if (code == 0x0200A006u) {
        expected += QStringLiteral("\n剩余尝试次数：14");
    }
    QCOMPARE(fixture_.boxTexts(), QStringList{expected});
    // One payload when the lock was asked and refused, none when the page stopped the change
    // itself.
    QCOMPARE(fixture_.payloadsOf(fixture_.takeCommands("a"), 0x22).size(), sent ? 1 : 0);
    // Whichever PIN the row tried to change, both stay at their factory values.
    QCOMPARE(fixture_.pinOf("a", true), std::string(TestLocks::kFactoryDeveloperPin));
    QCOMPARE(fixture_.pinOf("a", false), std::string(kFactoryUserPin));
}

// wire is the payload's first four hex digits, the limit as two bytes with the low byte first: 15
// becomes 0f00, 1 becomes 0100, and no limit becomes ffff.
void PinSettingPageTest::retryLimitReachesTheLockAsTyped_data() {
    QTest::addColumn<QString>("retryLimit");
    QTest::addColumn<QString>("wire");
    QTest::newRow("empty") << QString() << "ffff";
    // Blanks alone count as empty and so also mean no limit.
    QTest::newRow("blanks only") << "  "
                                 << "ffff";
    QTest::newRow("1") << "1"
                       << "0100";
    QTest::newRow("15") << "15"
                        << "0f00";
    // Blanks around a number are trimmed, so " 7 " goes out as 0700.
    QTest::newRow("blanks around 7") << " 7 "
                                     << "0700";
}

void PinSettingPageTest::retryLimitReachesTheLockAsTyped() {
    QFETCH(QString, retryLimit);
    QFETCH(QString, wire);
    QVERIFY(fixture_.locks().add("a", 1));
    fixture_.openWindow();
    fixture_.takeCommands("a");

    // A valid change of the user PIN, so every row succeeds and the rows differ only in the limit
    // on the wire.
    change(QStringLiteral("user"), kFactoryUserPin, QStringLiteral("11112222"), QStringLiteral("11112222"),
           retryLimit);
    QCOMPARE(fixture_.boxTexts(), QStringList{QStringLiteral("修改成功！")});
    const QStringList payloads = fixture_.payloadsOf(fixture_.takeCommands("a"), 0x22);
    QCOMPARE(payloads.size(), 1);
    QCOMPARE(payloads[0].left(4), wire);
    // The lock now holds the new user PIN, so the change took effect and not only the message.
    QCOMPARE(fixture_.pinOf("a", false), std::string("11112222"));
}

// Every row must be refused by the page with a single message, before anything reaches the lock.
void PinSettingPageTest::retryLimitsThatAreNoNumberOfTriesAreRefused_data() {
    QTest::addColumn<QString>("pin");
    QTest::addColumn<QString>("retryLimit");
    // Each would once have gone out as no limit at all, or as the lock API's bare refusal.
    QTest::newRow("5x") << "devp"
                        << "5x";
    QTest::newRow("not a number") << "user"
                                  << "abc";
    QTest::newRow("negative") << "user"
                              << "-3";
    // 0 and 16 are the values just outside the allowed 1 to 15.
    QTest::newRow("0") << "devp"
                       << "0";
    QTest::newRow("16") << "devp"
                        << "16";
    // 65537 is 0x10001, whose low 16 bits are 0x0001.
    QTest::newRow("65537, 1 when cut to 16 bits") << "user"
                                                  << "65537";
    QTest::newRow("beyond 32 bits") << "user"
                                    << "99999999999";
    QTest::newRow("decimal point") << "user"
                                   << "3.0";
}

void PinSettingPageTest::retryLimitsThatAreNoNumberOfTriesAreRefused() {
    QFETCH(QString, pin);
    QFETCH(QString, retryLimit);
    QVERIFY(fixture_.locks().add("a", 1));
    fixture_.openWindow();
    fixture_.takeCommands("a");

    // Old and new PINs are valid for the chosen PIN, leaving the retry limit as the only thing the
    // page can refuse.
    const bool developer = pin == QStringLiteral("devp");
    const QString next = developer ? QLatin1String(kNewDeveloperPin) : QStringLiteral("11112222");
    change(pin,
           developer ? QLatin1String(TestLocks::kFactoryDeveloperPin) : QString::fromLatin1(kFactoryUserPin),
           next, next, retryLimit);
    QCOMPARE(fixture_.boxTexts(),
             QStringList{QStringLiteral("最大尝试次数须为1~15的整数；留空则不限次数！")});
    QVERIFY(fixture_.payloadsOf(fixture_.takeCommands("a"), 0x22).isEmpty());
    // The refused limit stays in its entry as typed.
    QCOMPARE(entry(QStringLiteral("lineEdit_%1_pin_try_max").arg(pin))->text(), retryLimit);
}

void PinSettingPageTest::newDeveloperPinTakesTheHintFromTheNode() {
    QVERIFY(fixture_.locks().add("a", 1));
    fixture_.openWindow();
    // While the factory developer PIN is still in place, the node tells the user to change it on
    // the PIN page; after the change it reports the developer PIN as not verified instead.
    QCOMPARE(fixture_.nodeStatus("a"), QStringLiteral("初始开发者PIN尚未修改，请前往'PIN管理'页面修改！"));

    const QString next = QLatin1String(kNewDeveloperPin);
    change(QStringLiteral("devp"), QLatin1String(TestLocks::kFactoryDeveloperPin), next, next,
           QStringLiteral("5"));
    QCOMPARE(fixture_.boxTexts(), QStringList{QStringLiteral("修改成功！")});
    QCOMPARE(fixture_.pinOf("a", true), std::string(kNewDeveloperPin));
    // The lock's entry records the change as well, not only the lock.
    QVERIFY(fixture_.entry("a")->developerPinChanged());
    QCOMPARE(fixture_.nodeStatus("a"), QStringLiteral("开发者PIN未验证！"));
}

// The page first refuses an empty old user PIN; once the developer PIN is verified straight
// through the lock API, the same input succeeds.
void PinSettingPageTest::emptyOldUserPinNeedsTheVerifiedDeveloperPin() {
    QVERIFY(fixture_.locks().add("a", 1));
    fixture_.openWindow();
    fixture_.takeCommands("a");
    change(QStringLiteral("user"), QString(), QStringLiteral("11112222"), QStringLiteral("11112222"));
    QCOMPARE(fixture_.boxTexts(), QStringList{QStringLiteral("请输入旧PIN！")});
    QVERIFY(fixture_.payloadsOf(fixture_.takeCommands("a"), 0x22).isEmpty());

    // Verified behind the page's back: the page asks the lock, not its entry's last reading.
    LockEntry *lock = fixture_.entry("a");
    // The verification goes around the page, so the entry's own reading stays unverified, as the
    // next line checks.
    QCOMPARE(vk_verify_pin(lock->handle(), VK_PIN_DEVELOPER, TestLocks::kFactoryDeveloperPin), 0u);
    QVERIFY(!lock->developerPinVerified());
    // Cleared so boxTexts holds only the second attempt's box.
    fixture_.boxes.clear();
    change(QStringLiteral("user"), QString(), QStringLiteral("11112222"), QStringLiteral("11112222"));
    QCOMPARE(fixture_.boxTexts(), QStringList{QStringLiteral("修改成功！")});
    QCOMPARE(fixture_.pinOf("a", false), std::string("11112222"));
}

// Selecting a group node leaves the page without a lock: both buttons turn disabled, clicks on
// them send nothing and show nothing, and selecting the lock's node enables them again.
void PinSettingPageTest::withoutALockTheButtonsDoNothing() {
    QVERIFY(fixture_.locks().add("a", 1));
    fixture_.openWindow();
    const auto modifyButtons = [this]() {
        return QList<bool>{
            page()->findChild<QPushButton *>(QStringLiteral("pushButton_devp_pin_modify"))->isEnabled(),
            page()->findChild<QPushButton *>(QStringLiteral("pushButton_user_pin_modify"))->isEnabled()};
    };
    QCOMPARE(modifyButtons(), (QList<bool>{true, true}));
    // Top-level items are groups and carry no lock, so the page's lock becomes null.
    fixture_.tree()->setCurrentItem(fixture_.tree()->topLevelItem(0));
    QCOMPARE(page()->lock(), nullptr);
    QCOMPARE(modifyButtons(), (QList<bool>{false, false}));
    fixture_.takeCommands("a");

    const QString next = QLatin1String(kNewDeveloperPin);
    // Both clicks land on disabled buttons, so neither change shows a box nor sends a command.
    change(QStringLiteral("devp"), QLatin1String(TestLocks::kFactoryDeveloperPin), next, next);
    change(QStringLiteral("user"), kFactoryUserPin, QStringLiteral("11112222"), QStringLiteral("11112222"));
    QVERIFY(fixture_.boxes.empty());
    QVERIFY(fixture_.takeCommands("a").empty());
    QCOMPARE(fixture_.pinOf("a", true), std::string(TestLocks::kFactoryDeveloperPin));
    fixture_.tree()->setCurrentItem(fixture_.lockItem("a"));
    QCOMPARE(modifyButtons(), (QList<bool>{true, true}));
}

void PinSettingPageTest::messagesReadInEnglish() {
    // Switches interface and status texts to English, runs six changes that each show one box,
    // then loads the Chinese tables again.
    QCOMPARE(TextTable::instance().loadTextTable(VELKOR_LANG_DIR "/translation.xml", "english"), 0);
    QCOMPARE(StatusTexts::instance().loadStatusTexts(VELKOR_ERRORCODE_XML, "english"), 0);
    QVERIFY(fixture_.locks().add("a", 1));
    fixture_.openWindow();

    const QString next = QLatin1String(kNewDeveloperPin);
    // Boxes 0 to 2: no old PIN, no new PIN, then a missing confirmation.
    change(QStringLiteral("devp"), QString(), next, next);
    change(QStringLiteral("devp"), QLatin1String(TestLocks::kFactoryDeveloperPin), QString(), QString());
    change(QStringLiteral("devp"), QLatin1String(TestLocks::kFactoryDeveloperPin), next, QString());
    // Box 3: a retry limit of 16 is refused.
    change(QStringLiteral("devp"), QLatin1String(TestLocks::kFactoryDeveloperPin), next, next,
           QStringLiteral("16"));
    // Box 4: the change succeeds and leaves the developer PIN allowing 5 tries.
    change(QStringLiteral("devp"), QLatin1String(TestLocks::kFactoryDeveloperPin), next, next,
           QStringLiteral("5"));
    // The factory PIN is no longer the lock's.
    change(QStringLiteral("devp"), QLatin1String(TestLocks::kFactoryDeveloperPin), next, next);

    // Box 5 is the lock refusing the factory PIN, which cost one of the 5 tries set in box 4: 5 -
    // 1 leaves 4.
    const QStringList texts = fixture_.boxTexts();
    QCOMPARE(texts.size(), 6);
    for (const MessageBoxRequest &box : fixture_.boxes) {
        // No title, text or button may hold a CJK or full-width character; the failing box's text
        // is printed.
        QVERIFY2(!hasChinese(box.title + box.text + box.buttons.join(QString())), qPrintable(box.text));
    }
    QCOMPARE(
        texts[3],
        QStringLiteral("Maximum tries must be a whole number from 1 to 15; leave it empty for no limit!"));
    // The code appears in lowercase hex as failureText formats it, with the English status text
    // inside the parentheses.
    QVERIFY2(texts[5].startsWith(QStringLiteral("Failed to change the PIN! Error code: 0x0200a006(")),
             qPrintable(texts[5]));
    QVERIFY2(texts[5].endsWith(QStringLiteral("!\nTries left: 4")), qPrintable(texts[5]));

    // The Chinese tables that start loaded are restored.
    QCOMPARE(TextTable::instance().loadTextTable(VELKOR_LANG_DIR "/translation.xml", "zh-cn"), 0);
    QCOMPARE(StatusTexts::instance().loadStatusTexts(VELKOR_ERRORCODE_XML, "zh-cn"), 0);
}

QTEST_MAIN(PinSettingPageTest)
#include "pin_setting_page_test.moc"

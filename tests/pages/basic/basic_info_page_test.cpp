// The basic information page in the main window on simulated locks: what it shows, the seed and
// the PID, the PIN states, the factory reset, and every button without a lock.
#include "page_fixture.h"
#include "pages/dlgbasicinfo.h"
#include "pages/dlgfilemanager.h"
#include "pages/dlgpinsetting.h"
#include "shell/dialog_runner.h"
#include "shell/file_dialog.h"
#include "shell/status_texts.h"
#include "shell/text_table.h"
#include "wrapper/lock_entry.h"
#include "wrapper/lock_texts.h"

#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTranslator>
#include <QTreeWidget>
#include <QtTest>

namespace {

// These are the seven read-only fields that show "- - - - - -" while the page has no lock.
const char *const kFields[] = {"label_chip_sn",      "label_shell_sn",       "label_fireware_version",
                               "label_product_date", "label_total_capacity", "label_free_capacity",
                               "label_lock_type"};

} // namespace

// Each test adds simulated locks through fixture_, opens the main window, and drives the page
// through the object names in its form. Message boxes, dialogs and file dialogs are answered by
// hooks instead of a user. cleanup runs after every test and requires fixture_.finish to succeed.
class BasicInfoPageTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void showsTheSelectedLockAndEmptiesWhenCleared();
    void freeCapacityIsReadAgainOnRequest();
    void seedsOutsideFourToThirtyTwoBytesAreRefusedBeforeSending_data();
    void seedsOutsideFourToThirtyTwoBytesAreRefusedBeforeSending();
    void seedFileFillsTheEntry_data();
    void seedFileFillsTheEntry();
    void newPidMovesTheLockToItsGroupAndKeepsItSelected();
    void pinStatesAreReadAgainWhateverTheDialogAnswers();
    void resetAsksFirstAndCancelSendsNothing();
    void resetReturnsTheLockToItsFactoryPins();
    void withoutALockEveryButtonActsAsWithNone();
    void lockThatDoesNotOpenShowsNothingMadeUp();
    void formsAndMessagesReadInEnglish();

private:
    // Returns the basic information page held by the fixture's window.
    DlgBasicInfo *page() const { return fixture_.page<DlgBasicInfo>(); }
    // Tries a line edit first, then a push button, then a label, and returns the text of the first
    // one found with that name.
    QString text(const char *objectName) const;
    void click(const char *buttonName) const;
    // Verifies the PIN through the page's button, entering `pin` when given.
    void verifyThroughThePage(const char *buttonName, const char *pin = nullptr);

    // Holds the simulated locks, the window and its tree, and the message boxes and lock commands
    // recorded during a test.
    PageFixture fixture_;
    // Holds the seed files the tests write; it lives as long as the test object.
    QTemporaryDir files_;
};

QString BasicInfoPageTest::text(const char *objectName) const {
    if (auto *edit = page()->findChild<QLineEdit *>(QLatin1String(objectName))) {
        return edit->text();
    }
    if (auto *button = page()->findChild<QPushButton *>(QLatin1String(objectName))) {
        return button->text();
    }
    return page()->findChild<QLabel *>(QLatin1String(objectName))->text();
}

void BasicInfoPageTest::click(const char *buttonName) const {
    page()->findChild<QPushButton *>(QLatin1String(buttonName))->click();
}

// The hook answers the PIN dialog in place of a user. It fills lineEdit_pin only when pin is
// given, presses OK, and returns the dialog's result, so the page goes on as after a real answer.
// The hook is cleared afterwards so that it answers no later dialog.
void BasicInfoPageTest::verifyThroughThePage(const char *buttonName, const char *pin) {
    setDialogHook([pin](QDialog &dialog) {
        if (pin != nullptr) {
            dialog.findChild<QLineEdit *>(QStringLiteral("lineEdit_pin"))->setText(QLatin1String(pin));
        }
        dialog.findChild<QPushButton *>(QStringLiteral("pushButton_ok"))->click();
        return dialog.result();
    });
    click(buttonName);
    setDialogHook(nullptr);
}

void BasicInfoPageTest::initTestCase() {
    QVERIFY(fixture_.start());
    QVERIFY(files_.isValid());
    // Seeds are counted in bytes of the local encoding; make it UTF-8 whatever the machine's.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
}

// A message box left under the wait cursor, or an override cursor still set, fails the test that
// left it.
void BasicInfoPageTest::cleanup() {
    QVERIFY(!fixture_.boxUnderWaitCursor);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QVERIFY(fixture_.finish());
}

void BasicInfoPageTest::showsTheSelectedLockAndEmptiesWhenCleared() {
    QVERIFY(fixture_.locks().add("a", 4660));
    fixture_.openWindow();
    const LockEntry *lock = fixture_.entry("a");
    QVERIFY(lock != nullptr);
    QCOMPARE(page()->lock(), lock);

    // The PID is the 4660 given to add, shown in decimal.
    QCOMPARE(text("lineEdit_PID"), QStringLiteral("4660"));
    QCOMPARE(text("label_chip_sn"), fixture_.locks().serialNumber("a"));
    // The shell serial is the chip serial with a "SIM" prefix; comparing in upper case makes the
    // prefix's case irrelevant.
    QCOMPARE(text("label_shell_sn").toUpper(), QStringLiteral("SIM") + fixture_.locks().serialNumber("a"));
    QCOMPARE(text("label_fireware_version"), QStringLiteral("2.3.0.1"));
    // The simulated lock holds 65536 bytes, which is exactly 64 KB and shows as "64.0 KB".
    QCOMPARE(text("label_total_capacity"), QStringLiteral("64.0 KB"));
    // Free capacity and production time are formatted with the same helpers the page uses, so only
    // the values read and where they appear are checked.
    QCOMPARE(text("label_free_capacity"), sizeText(lock->freeCapacity()));
    QCOMPARE(text("label_product_date"), timeText(static_cast<uint32_t>(lock->productionTime())));
    QVERIFY(text("label_product_date").contains(QLatin1Char('/')));
    QCOMPARE(text("label_lock_type"), QStringLiteral("用户锁"));
    QCOMPARE(text("pushButton_user_pin_verify"), QStringLiteral("用户PIN(未验证)"));
    QCOMPARE(text("pushButton_devp_pin_verify"), QStringLiteral("开发者PIN(未验证)"));
    // Texts from the lock are never taken for markup.
    QCOMPARE(page()->findChild<QLabel *>(QStringLiteral("label_shell_sn"))->textFormat(), Qt::PlainText);

    auto *pid = page()->findChild<QLineEdit *>(QStringLiteral("lineEdit_PID"));
    QVERIFY(!pid->isEnabled() && pid->isReadOnly());
    QCOMPARE(pid->width(), 300);
    auto *seed = page()->findChild<QLineEdit *>(QStringLiteral("lineEdit_seed"));
    // The entry limits characters to 32, while the send check counts bytes; the seed tests below
    // rely on that difference.
    QCOMPARE(seed->maxLength(), 32);
    QCOMPARE(seed->placeholderText(), QStringLiteral("4~32个字符"));

    click("pushButton_PID_copy");
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("4660"));

    // Escape closes dialogs, never a page in its tab.
    QVERIFY(page()->isVisible());
    QTest::keyClick(page()->findChild<QLineEdit *>(QStringLiteral("lineEdit_seed")), Qt::Key_Escape);
    QVERIFY(page()->isVisible());

    // A group selected: the page forgets the lock; setting none changes nothing.
    fixture_.tree()->setCurrentItem(fixture_.tree()->topLevelItem(0));
    page()->setLock(nullptr);
    QCOMPARE(page()->lock(), nullptr);
    QCOMPARE(text("lineEdit_PID"), QString());
    for (const char *field : kFields) {
        QCOMPARE(text(field), QStringLiteral("- - - - - -"));
    }
    QCOMPARE(text("pushButton_user_pin_verify"), QStringLiteral("用户PIN(未验证)"));
    QCOMPARE(text("pushButton_devp_pin_verify"), QStringLiteral("开发者PIN(未验证)"));
    QVERIFY(fixture_.boxes.empty());
}

void BasicInfoPageTest::freeCapacityIsReadAgainOnRequest() {
    QVERIFY(fixture_.locks().add("a", 1));
    fixture_.openWindow();
    LockEntry *lock = fixture_.entry("a");
    QCOMPARE(text("label_free_capacity"), QStringLiteral("64.0 KB"));

    // A file made behind the page's back takes half the lock.
    QCOMPARE(vk_verify_pin(lock->handle(), VK_PIN_DEVELOPER, TestLocks::kFactoryDeveloperPin), 0u);
    st_vk_lock_file_info file{};
    file.type = VK_FILE_DATA;
    file.size = 32 * 1024;
    qstrcpy(file.name, "half");
    QCOMPARE(vk_create_file(lock->handle(), &file), 0u);
    // The page keeps showing what it read last until refreshFreeCapacity is called.
    QCOMPARE(text("label_free_capacity"), QStringLiteral("64.0 KB"));
    page()->refreshFreeCapacity();
    QCOMPARE(text("label_free_capacity"), sizeText(lock->freeCapacity()));
    // Only an upper bound is checked; the exact free figure is whatever the lock reports after the
    // file.
    QVERIFY(lock->freeCapacity() <= 32u * 1024);

    // After clear there is no lock to read, so refreshing leaves the placeholder in place.
    page()->clear();
    page()->refreshFreeCapacity();
    QCOMPARE(text("label_free_capacity"), QStringLiteral("- - - - - -"));
}

void BasicInfoPageTest::seedsOutsideFourToThirtyTwoBytesAreRefusedBeforeSending_data() {
    QTest::addColumn<QString>("seed");
    QTest::newRow("3 bytes") << QStringLiteral("abc");
    // Eleven characters fit the entry; in UTF-8 they are 33 bytes.
    QTest::newRow("33 bytes") << QString(11, QChar(0x79CD));
    QTest::newRow("empty") << QString();
}

void BasicInfoPageTest::seedsOutsideFourToThirtyTwoBytesAreRefusedBeforeSending() {
    QFETCH(QString, seed);
    QVERIFY(fixture_.locks().add("a", 1));
    fixture_.openWindow();
    // The developer PIN is verified first so that a refusal can only come from the seed check.
    // takeCommands then drains what has been sent so far, so the later check sees only what
    // pushButton_set_PID sent.
    verifyThroughThePage("pushButton_devp_pin_verify");
    fixture_.takeCommands("a");

    page()->findChild<QLineEdit *>(QStringLiteral("lineEdit_seed"))->setText(seed);
    QCOMPARE(text("lineEdit_seed"), seed);
    click("pushButton_set_PID");
    QCOMPARE(fixture_.boxTexts(), QStringList{QStringLiteral("种子码包含4~32个字符！")});
    QVERIFY(fixture_.takeCommands("a").empty());
    // The lock keeps the PID 1 it was added with.
    QCOMPARE(fixture_.locks().pid("a"), 1u);
}

void BasicInfoPageTest::seedFileFillsTheEntry_data() {
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("entry");
    // Only the first 32 characters go into the entry, so the 40 ASCII characters end at "uv".
    QTest::newRow("40 characters") << QByteArray("0123456789abcdefghijklmnopqrstuvwxyzABCD")
                                   << QStringLiteral("0123456789abcdefghijklmnopqrstuv");
    const QString chinese40(40, QChar(0x79CD));
    // Forty three-byte characters are cut to 32 characters, which is 96 bytes. The import
    // therefore cuts by characters, not bytes; the byte limit is applied only when sending.
    QTest::newRow("40 Chinese characters") << chinese40.toUtf8() << chinese40.left(32);
    QTest::newRow("short") << QByteArray("seed") << QStringLiteral("seed");
    // Far larger than a seed: only its beginning matters.
    QTest::newRow("4 MB") << QByteArray(4 << 20, 'x') << QString(32, QLatin1Char('x'));
}

void BasicInfoPageTest::seedFileFillsTheEntry() {
    QFETCH(QByteArray, contents);
    QFETCH(QString, entry);
    fixture_.openWindow();
    const QString path = files_.filePath(QStringLiteral("seed.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(contents), qint64(contents.size()));
    file.close();

    QString caption;
    // The hook replaces the file dialog: it records the caption and returns the seed file's path
    // as if the user had chosen it.
    setFileDialogHook([&](const FileDialogRequest &request) {
        caption = request.caption;
        return path;
    });
    click("pushButton_import_seed_file");
    QCOMPARE(caption, QStringLiteral("请选择种子文件"));
    QCOMPARE(text("lineEdit_seed"), entry);
    QVERIFY(fixture_.boxes.empty());

    // Cancelled: the entry keeps its seed.
    setFileDialogHook([](const FileDialogRequest &) { return QString(); });
    click("pushButton_import_seed_file");
    QCOMPARE(text("lineEdit_seed"), entry);

    // What cannot be read is reported, and the entry keeps its seed.
    for (const QString &unreadable : {files_.filePath(QStringLiteral("missing")), files_.path()}) {
        setFileDialogHook([unreadable](const FileDialogRequest &) { return unreadable; });
        click("pushButton_import_seed_file");
        QCOMPARE(text("lineEdit_seed"), entry);
    }
    const QString unreadableText = QStringLiteral("读取种子码文件失败！");
    // Two boxes in all: the cancelled import raised none.
    QCOMPARE(fixture_.boxTexts(), (QStringList{unreadableText, unreadableText}));
}

void BasicInfoPageTest::newPidMovesTheLockToItsGroupAndKeepsItSelected() {
    QVERIFY(fixture_.locks().add("a", 1));
    QVERIFY(fixture_.locks().add("b", 1));
    fixture_.openWindow();
    LockEntry *b = fixture_.entry("b");
    // Both locks start in the PID 1 group, and b is selected so that the new PID moves only b.
    fixture_.tree()->setCurrentItem(fixture_.lockItem("b"));
    page()->findChild<QLineEdit *>(QStringLiteral("lineEdit_seed"))->setText(QStringLiteral("a new seed"));

    // The lock sets its PID only for its developer.
    click("pushButton_set_PID");
    QCOMPARE(fixture_.boxTexts(), QStringList{PageFixture::failureText(QStringLiteral("设置PID失败！"),
                                                                       0x0200A008, "VK_ERROR_PRIVILEGE") +
                                              QStringLiteral("\n请先验证开发者PIN。")});
    QCOMPARE(text("lineEdit_PID"), QStringLiteral("1"));
    QCOMPARE(fixture_.tree()->topLevelItemCount(), 1);

    verifyThroughThePage("pushButton_devp_pin_verify");
    // Earlier boxes are dropped so that the next comparison sees only the success box.
    fixture_.boxes.clear();
    click("pushButton_set_PID");
    QCOMPARE(fixture_.boxTexts(), QStringList{QStringLiteral("设置PID成功！")});
    // The new PID is read from the simulated lock itself. The lock entry, the PID field and the
    // seed entry must all agree with it.
    const uint32_t newPid = fixture_.locks().pid("b");
    QVERIFY(newPid != 1);
    QCOMPARE(b->pid(), newPid);
    QCOMPARE(text("lineEdit_PID"), QString::number(newPid));
    QCOMPARE(text("lineEdit_seed"), QStringLiteral("a new seed"));

    // The PID 1 group keeps only a. The new group, second at the top level and named after the new
    // PID, holds b's node, and b stays selected in both the tree and the page.
    QCOMPARE(fixture_.tree()->topLevelItemCount(), 2);
    QCOMPARE(fixture_.tree()->topLevelItem(0)->childCount(), 1);
    QTreeWidgetItem *newGroup = fixture_.tree()->topLevelItem(1);
    QCOMPARE(newGroup->text(0), QStringLiteral("PID: %1").arg(newPid));
    QCOMPARE(newGroup->child(0), fixture_.lockItem("b"));
    QCOMPARE(fixture_.selectedLock(), b);
    QCOMPARE(page()->lock(), b);
}

void BasicInfoPageTest::pinStatesAreReadAgainWhateverTheDialogAnswers() {
    // With a changed developer PIN, the node hints that the PIN is unverified instead of asking to
    // change the factory PIN.
    QVERIFY(fixture_.locks().addWithChangedDeveloperPin("a", 1));
    fixture_.openWindow();
    LockEntry *lock = fixture_.entry("a");
    QCOMPARE(fixture_.nodeStatus("a"), QStringLiteral("开发者PIN未验证！"));

    // Both PINs verified behind the page's back; each dialog is cancelled.
    QCOMPARE(vk_verify_pin(lock->handle(), VK_PIN_USER, "27182818"), 0u);
    QCOMPARE(text("pushButton_user_pin_verify"), QStringLiteral("用户PIN(未验证)"));
    QList<int> maxLengths;
    // The hook rejects every dialog. It records the PIN length limit only for dialogs whose parent
    // is the page, and expects 8 for the user PIN and 24 for the developer PIN.
    setDialogHook([&](QDialog &dialog) {
        if (dialog.parent() == page()) {
            maxLengths.append(dialog.findChild<QLineEdit *>(QStringLiteral("lineEdit_pin"))->maxLength());
        }
        return int(QDialog::Rejected);
    });
    click("pushButton_user_pin_verify");
    // Even a cancelled dialog makes the page read both states again, so it now shows the user PIN
    // as verified.
    QCOMPARE(text("pushButton_user_pin_verify"), QStringLiteral("用户PIN(已验证)"));
    QCOMPARE(text("pushButton_devp_pin_verify"), QStringLiteral("开发者PIN(未验证)"));

    // Verifying the developer PIN after the user PIN leaves the lock at one level only, so the
    // user state drops back to unverified.
    QCOMPARE(vk_verify_pin(lock->handle(), VK_PIN_DEVELOPER, TestLocks::kChangedDeveloperPin), 0u);
    click("pushButton_devp_pin_verify");
    QCOMPARE(maxLengths, (QList<int>{8, 24}));
    // The lock keeps the higher level: the developer's.
    QCOMPARE(text("pushButton_user_pin_verify"), QStringLiteral("用户PIN(未验证)"));
    QCOMPARE(text("pushButton_devp_pin_verify"), QStringLiteral("开发者PIN(已验证)"));
    QCOMPARE(fixture_.nodeStatus("a"), QStringLiteral("开发者PIN已验证"));
    QVERIFY(fixture_.payloadsOf(fixture_.takeCommands("a"), 0x21).size() == 2); // only ours
    QVERIFY(fixture_.boxes.empty());
}

void BasicInfoPageTest::resetAsksFirstAndCancelSendsNothing() {
    QVERIFY(fixture_.locks().add("a", 1));
    fixture_.openWindow();
    verifyThroughThePage("pushButton_devp_pin_verify");
    fixture_.takeCommands("a");

    // boxAnswer 1 picks the second button, "取消", which is also the question's default button, so
    // the reset is called off.
    fixture_.boxAnswer = 1;
    click("pushButton_reset_to_factory");
    QCOMPARE(fixture_.boxes.size(), size_t(1));
    const MessageBoxRequest &question = fixture_.boxes[0];
    QCOMPARE(question.title, QStringLiteral("Velkor开发商工具"));
    QCOMPARE(question.text, QStringLiteral("确定恢复出厂状态？"));
    QCOMPARE(question.buttons, (QStringList{QStringLiteral("确定"), QStringLiteral("取消")}));
    QCOMPARE(question.defaultButton, 1);
    // Nothing of kind 0x2E reaches the lock, and the developer PIN stays verified.
    QVERIFY(fixture_.payloadsOf(fixture_.takeCommands("a"), 0x2E).isEmpty());
    QCOMPARE(text("pushButton_devp_pin_verify"), QStringLiteral("开发者PIN(已验证)"));
}

void BasicInfoPageTest::resetReturnsTheLockToItsFactoryPins() {
    QVERIFY(fixture_.locks().addWithChangedDeveloperPin("a", 1));
    fixture_.openWindow();

    // The question is answered, then the reset fails because the developer PIN is unverified: two
    // boxes, the failure second.
    click("pushButton_reset_to_factory");
    QCOMPARE(fixture_.boxes.size(), size_t(2));
    QCOMPARE(fixture_.boxes[1].text,
             PageFixture::failureText(QStringLiteral("恢复失败！"), 0x0200A008, "VK_ERROR_PRIVILEGE") +
                 QStringLiteral("\n请先验证开发者PIN。"));
    // The refused reset leaves the changed developer PIN in place.
    QCOMPARE(fixture_.pinOf("a", true), std::string(TestLocks::kChangedDeveloperPin));

    verifyThroughThePage("pushButton_devp_pin_verify", TestLocks::kChangedDeveloperPin);
    QCOMPARE(text("pushButton_devp_pin_verify"), QStringLiteral("开发者PIN(已验证)"));
    // A file the file page lists, which the reset removes.
    st_vk_lock_file_info file{};
    file.type = VK_FILE_DATA;
    file.size = 8;
    qstrcpy(file.name, "gone.dat");
    QCOMPARE(vk_create_file(fixture_.entry("a")->handle(), &file), 0u);
    fixture_.page<DlgFileManager>()->reloadFileList(fixture_.entry("a"));
    auto *files =
        fixture_.page<DlgFileManager>()->findChild<QListWidget *>(QStringLiteral("listWidget_file"));
    QCOMPARE(files->count(), 1);
    fixture_.boxes.clear();
    // This time the question is followed by success, and the developer PIN returns to the factory
    // one.
    click("pushButton_reset_to_factory");
    QCOMPARE(fixture_.boxTexts(),
             (QStringList{QStringLiteral("确定恢复出厂状态？"), QStringLiteral("恢复成功！")}));
    QCOMPARE(fixture_.pinOf("a", true), std::string(TestLocks::kFactoryDeveloperPin));
    // Everything read again: the page, and the node with the hint to change the factory PIN.
    QCOMPARE(text("pushButton_devp_pin_verify"), QStringLiteral("开发者PIN(未验证)"));
    QCOMPARE(fixture_.nodeStatus("a"), QStringLiteral("初始开发者PIN尚未修改，请前往'PIN管理'页面修改！"));
    // After the reset the lock stays selected, both pages hold the same entry, and the file page's
    // list is read again and is empty.
    QCOMPARE(fixture_.selectedLock(), fixture_.entry("a"));
    QCOMPARE(page()->lock(), fixture_.entry("a"));
    QCOMPARE(fixture_.page<DlgFileManager>()->lock(), fixture_.entry("a"));
    QCOMPARE(files->count(), 0);
}

void BasicInfoPageTest::withoutALockEveryButtonActsAsWithNone() {
    QVERIFY(fixture_.locks().add("a", 1));
    fixture_.openWindow();
    // The clipboard is preset so that copying with no lock visibly replaces it with the empty PID.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    fixture_.tree()->setCurrentItem(fixture_.tree()->topLevelItem(0));
    fixture_.takeCommands("a");

    int dialogs = 0;
    // The hook counts dialogs and accepts them, so any dialog that opened would be counted and
    // would go through.
    setDialogHook([&dialogs](QDialog &) {
        ++dialogs;
        return int(QDialog::Accepted);
    });
    // What needs a lock cannot be pressed; the seed can still be filled in.
    const char *const lockButtons[] = {"pushButton_set_PID", "pushButton_user_pin_verify",
                                       "pushButton_devp_pin_verify", "pushButton_reset_to_factory"};
    page()->findChild<QLineEdit *>(QStringLiteral("lineEdit_seed"))->setText(QStringLiteral("a good seed"));
    // QAbstractButton::click does nothing on a disabled button, so these clicks check that nothing
    // slips through the disabled state.
    for (const char *button : lockButtons) {
        QVERIFY2(!page()->findChild<QPushButton *>(QLatin1String(button))->isEnabled(), button);
        click(button);
    }
    QVERIFY(page()->findChild<QPushButton *>(QStringLiteral("pushButton_import_seed_file"))->isEnabled());
    QCOMPARE(dialogs, 0);
    QVERIFY(fixture_.boxes.empty());
    click("pushButton_PID_copy");
    QCOMPARE(QGuiApplication::clipboard()->text(), QString());
    QVERIFY(fixture_.takeCommands("a").empty());
    QCOMPARE(text("pushButton_devp_pin_verify"), QStringLiteral("开发者PIN(未验证)"));

    // Selecting the lock's node again enables every lock button.
    fixture_.tree()->setCurrentItem(fixture_.lockItem("a"));
    for (const char *button : lockButtons) {
        QVERIFY2(page()->findChild<QPushButton *>(QLatin1String(button))->isEnabled(), button);
    }
}

void BasicInfoPageTest::lockThatDoesNotOpenShowsNothingMadeUp() {
    QVERIFY(fixture_.locks().add("a", 4660));
    // The lock refuses to open with the login value it is given, but enumeration still reads its
    // serial and PID.
    QVERIFY(fixture_.locks().breakLoginValue("a"));
    fixture_.openWindow();
    QCOMPARE(page()->lock(), fixture_.entry("a"));
    auto *failure = page()->findChild<QLabel *>(QStringLiteral("label_lock_failure"));

    // The identity the enumeration read; nothing else, and why, in full.
    QCOMPARE(text("label_chip_sn"), fixture_.locks().serialNumber("a"));
    QCOMPARE(text("lineEdit_PID"), QStringLiteral("4660"));
    // Everything that needs the lock open keeps the placeholder rather than a guessed value.
    for (const char *field : {"label_shell_sn", "label_fireware_version", "label_product_date",
                              "label_total_capacity", "label_free_capacity", "label_lock_type"}) {
        QCOMPARE(text(field), QStringLiteral("- - - - - -"));
    }
    QVERIFY(!failure->isHidden());
    // The failure label shows the full error code and its name, followed by a hint about the
    // configured login value.
    const uint32_t wrongLoginValue = 0x0200000E;
    QCOMPARE(failure->text(), PageFixture::failureText(QStringLiteral("打开锁失败，"), wrongLoginValue,
                                                       "VK_ERROR_WRONG_PASSWORD") +
                                  QStringLiteral("\n加密锁不接受登录值：请检查设置config.login_value。"));
    QVERIFY(fixture_.boxes.empty());

    // Once the lock takes the login value, a retry on its node reads it all.
    QVERIFY(fixture_.locks().restoreLoginValue("a"));
    // The retry button sits in the node's item widget. waitForLocksRead waits until the locks have
    // been read again before the checks that follow.
    fixture_.tree()
        ->itemWidget(fixture_.lockItem("a"), 0)
        ->findChild<QPushButton *>(QStringLiteral("btn_retry"))
        ->click();
    QVERIFY(fixture_.waitForLocksRead());
    QCOMPARE(page()->lock(), fixture_.entry("a"));
    QVERIFY(failure->isHidden());
    QCOMPARE(text("label_total_capacity"), QStringLiteral("64.0 KB"));
    QCOMPARE(text("label_lock_type"), QStringLiteral("用户锁"));
    QCOMPARE(fixture_.nodeStatus("a"), QStringLiteral("初始开发者PIN尚未修改，请前往'PIN管理'页面修改！"));
}

void BasicInfoPageTest::formsAndMessagesReadInEnglish() {
    QTranslator translator;
    // Three text sources are switched to English: the Qt translator for the forms, TextTable and
    // StatusTexts. Each load must return 0.
    QVERIFY(translator.load(QStringLiteral(VELKOR_LANG_DIR "/du_English.qm")));
    QCoreApplication::installTranslator(&translator);
    QCOMPARE(TextTable::instance().loadTextTable(VELKOR_LANG_DIR "/translation.xml", "english"), 0);
    QCOMPARE(StatusTexts::instance().loadStatusTexts(VELKOR_ERRORCODE_XML, "english"), 0);
    QVERIFY(fixture_.locks().add("a", 1));
    fixture_.openWindow();

    // Every caption, button and placeholder of both pages, and the fields as they show the lock.
    for (QWidget *form :
         {static_cast<QWidget *>(page()), static_cast<QWidget *>(fixture_.page<DlgPINSetting>())}) {
        for (QLabel *label : form->findChildren<QLabel *>()) {
            QVERIFY2(!hasChinese(label->text()), qPrintable(label->objectName() + label->text()));
        }
        for (QAbstractButton *button : form->findChildren<QAbstractButton *>()) {
            QVERIFY2(!hasChinese(button->text()), qPrintable(button->text()));
        }
        for (QLineEdit *edit : form->findChildren<QLineEdit *>()) {
            QVERIFY2(!hasChinese(edit->placeholderText()), qPrintable(edit->placeholderText()));
        }
        for (QGroupBox *box : form->findChildren<QGroupBox *>()) {
            QVERIFY2(!hasChinese(box->title()), qPrintable(box->title()));
        }
    }

    // Five boxes follow in order: the three-byte seed refused, the PID set refused without the
    // developer PIN, the reset question, the reset failure, and the unreadable seed file.
    page()->findChild<QLineEdit *>(QStringLiteral("lineEdit_seed"))->setText(QStringLiteral("abc"));
    click("pushButton_set_PID");
    page()->findChild<QLineEdit *>(QStringLiteral("lineEdit_seed"))->setText(QStringLiteral("a good seed"));
    click("pushButton_set_PID");
    click("pushButton_reset_to_factory");
    setFileDialogHook(
        [this](const FileDialogRequest &) { return files_.filePath(QStringLiteral("missing")); });
    click("pushButton_import_seed_file");

    const QStringList texts = fixture_.boxTexts();
    QCOMPARE(texts.size(), 5);
    for (const MessageBoxRequest &box : fixture_.boxes) {
        QVERIFY2(!hasChinese(box.title + box.text + box.buttons.join(QString())), qPrintable(box.text));
    }
    // The error code in the English text is printed in lower-case hex.
    QVERIFY2(texts[1].startsWith(QStringLiteral("Failed to set the PID! Error code: 0x0200a008(")),
             qPrintable(texts[1]));
    QCOMPARE(fixture_.boxes[2].buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("Cancel")}));
    QVERIFY2(texts[3].startsWith(QStringLiteral("Factory reset failed! Error code: 0x0200a008(")),
             qPrintable(texts[3]));
    QVERIFY2(texts[3].endsWith(QStringLiteral("!\nVerify the developer PIN first.")), qPrintable(texts[3]));

    // The translator is removed and zh-cn is reloaded so that later tests see the Chinese texts
    // they expect.
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(TextTable::instance().loadTextTable(VELKOR_LANG_DIR "/translation.xml", "zh-cn"), 0);
    QCOMPARE(StatusTexts::instance().loadStatusTexts(VELKOR_ERRORCODE_XML, "zh-cn"), 0);
}

QTEST_MAIN(BasicInfoPageTest)
#include "basic_info_page_test.moc"

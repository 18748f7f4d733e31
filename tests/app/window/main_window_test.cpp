// The main window on simulated locks: the tree of PID groups, its nodes, verification from the
// tree, and the tree following locks that are plugged and unplugged (through the real watch).
#include "app/mainwindow.h"
#include "pages/dlgbasicinfo.h"
#include "pages/dlgfilemanager.h"
#include "pages/dlgpinsetting.h"
#include "shell/dialog_runner.h"
#include "shell/message_box.h"
#include "test_locks.h"
#include "wrapper/lock_list.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>
#include <poll.h>
#include <vector>

namespace {

constexpr int kWatchTimeoutMs = 10000;

QString statusOf(QTreeWidget *tree, QTreeWidgetItem *item) {
    return tree->itemWidget(item, 0)->findChild<QLabel *>(QStringLiteral("lab_status"))->text();
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void noLockLeavesAnEmptyTreeAndClearedPages();
    void locksAreGroupedByPidInListOrder();
    void factoryDeveloperPinShowsTheHintAndNoButton();
    void lockThatDoesNotOpenIsListedWithItsFailure();
    void verificationFromTheTreeTurnsTheNodeBlack();
    void cancelledVerificationChangesNothing();
    void refreshSelectsTheFirstLock();
    void unpluggingFollowsTheSelection();
    void deviceChangesWaitForAnOpenLockDialog();
    void reAddedLockMovesToTheGroupOfItsNewPid();
    void failedWatchIsReportedAndTheWindowStillOpens();

private:
    QTreeWidget *tree() const { return window_->findChild<QTreeWidget *>(QStringLiteral("treeWidget_lock")); }
    std::vector<LockPage *> pages() const;
    // The selected lock's serial number; empty for a group or none.
    QString selectedSerialNumber() const;
    QTreeWidgetItem *lockItem(const QString &serialNumber) const;
    void openWindow();

    TestLocks locks_;
    std::unique_ptr<MainWindow> window_;
    std::vector<MessageBoxRequest> boxes_;
};

std::vector<LockPage *> MainWindowTest::pages() const {
    auto *tabs = window_->findChild<QTabWidget *>(QStringLiteral("tabWidget_main"));
    std::vector<LockPage *> pages;
    for (int i = 0; i < tabs->count(); ++i) {
        pages.push_back(qobject_cast<LockPage *>(tabs->widget(i)));
    }
    return pages;
}

QString MainWindowTest::selectedSerialNumber() const {
    QTreeWidgetItem *current = tree()->currentItem();
    const LockEntry *lock =
        current != nullptr ? current->data(0, Qt::UserRole).value<LockEntry *>() : nullptr;
    return lock != nullptr ? lock->serialNumber() : QString();
}

QTreeWidgetItem *MainWindowTest::lockItem(const QString &serialNumber) const {
    for (int i = 0; i < tree()->topLevelItemCount(); ++i) {
        QTreeWidgetItem *group = tree()->topLevelItem(i);
        for (int j = 0; j < group->childCount(); ++j) {
            const LockEntry *lock = group->child(j)->data(0, Qt::UserRole).value<LockEntry *>();
            if (lock != nullptr && lock->serialNumber() == serialNumber) {
                return group->child(j);
            }
        }
    }
    return nullptr;
}

void MainWindowTest::openWindow() {
    window_ = std::make_unique<MainWindow>();
    window_->show();
}

void MainWindowTest::initTestCase() {
    QVERIFY(locks_.isReady());
    QCoreApplication::setOrganizationName(QStringLiteral("Velkor"));
    QCoreApplication::setApplicationName(QStringLiteral("velkor-devtool"));
}

void MainWindowTest::init() {
    boxes_.clear();
    setMessageBoxHook([this](const MessageBoxRequest &request) {
        boxes_.push_back(request);
        return 0;
    });
}

void MainWindowTest::cleanup() {
    window_.reset();
    setDialogHook(nullptr);
    setMessageBoxHook(nullptr);
    QVERIFY(locks_.removeAll());
}

void MainWindowTest::noLockLeavesAnEmptyTreeAndClearedPages() {
    openWindow();
    QCOMPARE(tree()->topLevelItemCount(), 0);
    QCOMPARE(tree()->currentItem(), nullptr);
    auto *tabs = window_->findChild<QTabWidget *>(QStringLiteral("tabWidget_main"));
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(tabs->tabText(0), QStringLiteral("基本信息"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("文件管理"));
    QCOMPARE(tabs->tabText(2), QStringLiteral("PIN管理"));
    QVERIFY(qobject_cast<DlgBasicInfo *>(tabs->widget(0)) != nullptr);
    QVERIFY(qobject_cast<DlgFileManager *>(tabs->widget(1)) != nullptr);
    QVERIFY(qobject_cast<DlgPINSetting *>(tabs->widget(2)) != nullptr);
    for (LockPage *page : pages()) {
        QCOMPARE(page->lock(), nullptr);
    }
    QVERIFY(boxes_.empty());
}

void MainWindowTest::locksAreGroupedByPidInListOrder() {
    QVERIFY(locks_.add("a", 2));
    QVERIFY(locks_.add("b", 1));
    QVERIFY(locks_.add("c", 2));
    openWindow();

    QCOMPARE(tree()->topLevelItemCount(), 2);
    QTreeWidgetItem *first = tree()->topLevelItem(0);
    QTreeWidgetItem *second = tree()->topLevelItem(1);
    QCOMPARE(first->text(0), QStringLiteral("PID: 2"));
    QCOMPARE(first->data(0, Qt::UserRole + 10).toString(), QStringLiteral("2"));
    QCOMPARE(second->text(0), QStringLiteral("PID: 1"));
    QVERIFY(first->isExpanded() && second->isExpanded());
    QCOMPARE(first->childCount(), 2);
    QCOMPARE(second->childCount(), 1);
    QCOMPARE(first->child(0), lockItem(locks_.serialNumber("a")));
    QCOMPARE(first->child(1), lockItem(locks_.serialNumber("c")));
    QCOMPARE(second->child(0), lockItem(locks_.serialNumber("b")));
    QCOMPARE(first->data(0, Qt::UserRole).value<LockEntry *>(), nullptr);

    QWidget *node = tree()->itemWidget(first->child(1), 0);
    QVERIFY(node != nullptr);
    QCOMPARE(node->height(), 34);
    QCOMPARE(node->contentsMargins(), QMargins(2, 2, 2, 2));
    QCOMPARE(node->findChild<QLabel *>(QStringLiteral("lab_chip_sn"))->text(), locks_.serialNumber("c"));

    // The first lock of the first group is current and shown by every page; a group shows nothing.
    QCOMPARE(selectedSerialNumber(), locks_.serialNumber("a"));
    for (LockPage *page : pages()) {
        QCOMPARE(page->lock()->serialNumber(), locks_.serialNumber("a"));
    }
    tree()->setCurrentItem(second);
    for (LockPage *page : pages()) {
        QCOMPARE(page->lock(), nullptr);
    }
    tree()->setCurrentItem(second->child(0));
    for (LockPage *page : pages()) {
        QCOMPARE(page->lock()->serialNumber(), locks_.serialNumber("b"));
    }
}

void MainWindowTest::factoryDeveloperPinShowsTheHintAndNoButton() {
    QVERIFY(locks_.add("a", 1));
    openWindow();
    QTreeWidgetItem *item = lockItem(locks_.serialNumber("a"));
    QVERIFY(item != nullptr);
    QCOMPARE(statusOf(tree(), item), QStringLiteral("初始开发者PIN尚未修改，请前往'PIN管理'页面修改！"));
    QWidget *node = tree()->itemWidget(item, 0);
    QCOMPARE(node->findChild<QLabel *>(QStringLiteral("lab_status"))->styleSheet(),
             QStringLiteral("QLabel{color: rgb(255, 0, 0);}"));
    QVERIFY(node->findChild<QPushButton *>(QStringLiteral("btn_verifyDevpPIN"))->isHidden());
}

void MainWindowTest::lockThatDoesNotOpenIsListedWithItsFailure() {
    QVERIFY(locks_.add("a", 1));
    QVERIFY(locks_.breakLoginValue("a"));
    openWindow();
    QTreeWidgetItem *item = lockItem(locks_.serialNumber("a"));
    QVERIFY(item != nullptr);
    QVERIFY2(statusOf(tree(), item).startsWith(QStringLiteral("打开锁失败，错误码: 0x020000")),
             qPrintable(statusOf(tree(), item)));
    QVERIFY(tree()
                ->itemWidget(item, 0)
                ->findChild<QPushButton *>(QStringLiteral("btn_verifyDevpPIN"))
                ->isHidden());
}

void MainWindowTest::verificationFromTheTreeTurnsTheNodeBlack() {
    QVERIFY(locks_.addWithChangedDeveloperPin("a", 1));
    openWindow();
    QTreeWidgetItem *item = lockItem(locks_.serialNumber("a"));
    QVERIFY(item != nullptr);
    QCOMPARE(statusOf(tree(), item), QStringLiteral("开发者PIN未验证！"));
    auto *button = tree()->itemWidget(item, 0)->findChild<QPushButton *>(QStringLiteral("btn_verifyDevpPIN"));
    QVERIFY(!button->isHidden());
    QCOMPARE(button->text(), QStringLiteral("校验"));

    int dialogs = 0;
    setDialogHook([&](QDialog &dialog) {
        ++dialogs;
        auto *entry = dialog.findChild<QLineEdit *>(QStringLiteral("lineEdit_pin"));
        auto *ok = dialog.findChild<QPushButton *>(QStringLiteral("pushButton_ok"));
        // Opened for the developer PIN, as a child of the window.
        if (dialog.parent() != window_.get() || entry->maxLength() != 24) {
            return int(QDialog::Rejected);
        }
        ok->click(); // the factory PIN it offers is no longer the lock's
        if (dialog.result() == QDialog::Accepted) {
            return int(QDialog::Rejected);
        }
        entry->setText(QLatin1String(TestLocks::kChangedDeveloperPin));
        ok->click();
        return dialog.result();
    });
    button->click();
    QCOMPARE(dialogs, 1);

    QWidget *node = tree()->itemWidget(item, 0);
    QCOMPARE(statusOf(tree(), item), QStringLiteral("开发者PIN已验证"));
    QCOMPARE(node->findChild<QLabel *>(QStringLiteral("lab_status"))->styleSheet(),
             QStringLiteral("QLabel{color: rgb(0, 0, 0);}"));
    QVERIFY(node->findChild<QPushButton *>(QStringLiteral("btn_verifyDevpPIN"))->isHidden());
    QVERIFY(item->data(0, Qt::UserRole).value<LockEntry *>()->developerPinVerified());
}

void MainWindowTest::cancelledVerificationChangesNothing() {
    QVERIFY(locks_.addWithChangedDeveloperPin("a", 1));
    openWindow();
    QTreeWidgetItem *item = lockItem(locks_.serialNumber("a"));
    setDialogHook([](QDialog &) { return int(QDialog::Rejected); });
    tree()->itemWidget(item, 0)->findChild<QPushButton *>(QStringLiteral("btn_verifyDevpPIN"))->click();
    QCOMPARE(statusOf(tree(), item), QStringLiteral("开发者PIN未验证！"));
    QVERIFY(!locks_.received("a", 0x21));
}

void MainWindowTest::refreshSelectsTheFirstLock() {
    QVERIFY(locks_.add("a", 1));
    QVERIFY(locks_.add("b", 2));
    openWindow();
    tree()->setCurrentItem(lockItem(locks_.serialNumber("b")));
    window_->findChild<QPushButton *>(QStringLiteral("pushButton_lock_refresh"))->click();
    QCOMPARE(selectedSerialNumber(), locks_.serialNumber("a"));
    QCOMPARE(LockList::instance().entries().size(), size_t(2));
    QCOMPARE(pages()[0]->lock(), LockList::instance().entries()[0]);
}

void MainWindowTest::unpluggingFollowsTheSelection() {
    QVERIFY(locks_.add("a", 1));
    QVERIFY(locks_.add("b", 2));
    QVERIFY(locks_.add("c", 2));
    openWindow();
    const QString a = locks_.serialNumber("a"), b = locks_.serialNumber("b"), c = locks_.serialNumber("c");

    // Unplugging another lock keeps the selection.
    tree()->setCurrentItem(lockItem(c));
    QVERIFY(locks_.unplug("b"));
    QTRY_VERIFY_WITH_TIMEOUT(lockItem(b) == nullptr, kWatchTimeoutMs);
    QCOMPARE(selectedSerialNumber(), c);
    QCOMPARE(pages()[2]->lock()->serialNumber(), c);

    // Unplugging the selected one selects the first lock of the first group.
    QVERIFY(locks_.unplug("c"));
    QTRY_VERIFY_WITH_TIMEOUT(lockItem(c) == nullptr, kWatchTimeoutMs);
    QCOMPARE(tree()->topLevelItemCount(), 1); // PID 2's group went with its last lock
    QCOMPARE(selectedSerialNumber(), a);
    QCOMPARE(pages()[0]->lock()->serialNumber(), a);

    // A lock plugged back joins at the end.
    QVERIFY(locks_.plug("b"));
    QTRY_VERIFY_WITH_TIMEOUT(lockItem(b) != nullptr, kWatchTimeoutMs);
    QCOMPARE(tree()->topLevelItemCount(), 2);
    QCOMPARE(tree()->topLevelItem(1)->text(0), QStringLiteral("PID: 2"));
    QCOMPARE(selectedSerialNumber(), a);

    // The last one gone leaves nothing selected and the pages cleared.
    QVERIFY(locks_.unplug("a"));
    QVERIFY(locks_.unplug("b"));
    QTRY_COMPARE_WITH_TIMEOUT(tree()->topLevelItemCount(), 0, kWatchTimeoutMs);
    QCOMPARE(tree()->currentItem(), nullptr);
    for (LockPage *page : pages()) {
        QCOMPARE(page->lock(), nullptr);
    }
}

void MainWindowTest::deviceChangesWaitForAnOpenLockDialog() {
    QVERIFY(locks_.addWithChangedDeveloperPin("a", 1));
    QVERIFY(locks_.add("b", 1));
    openWindow();
    const QString a = locks_.serialNumber("a");
    auto *notifier = window_->findChild<QSocketNotifier *>();
    QVERIFY(notifier != nullptr);

    bool heldWhileOpen = false;
    setDialogHook([&](QDialog &dialog) {
        // The dialog's lock leaves while the dialog is open; the event loop runs on.
        if (!locks_.unplug("a")) {
            return int(QDialog::Rejected);
        }
        pollfd watch = {static_cast<int>(notifier->socket()), POLLIN, 0};
        if (::poll(&watch, 1, kWatchTimeoutMs) != 1) {
            return int(QDialog::Rejected);
        }
        QCoreApplication::processEvents();
        heldWhileOpen = lockItem(a) != nullptr && LockList::instance().findBySerialNumber(a) != nullptr;
        dialog.findChild<QLineEdit *>(QStringLiteral("lineEdit_pin"))
            ->setText(QLatin1String(TestLocks::kChangedDeveloperPin));
        dialog.findChild<QPushButton *>(QStringLiteral("pushButton_ok"))->click();
        return dialog.result();
    });
    tree()
        ->itemWidget(lockItem(a), 0)
        ->findChild<QPushButton *>(QStringLiteral("btn_verifyDevpPIN"))
        ->click();
    QVERIFY(heldWhileOpen);
    // Followed once the dialog and the work after it were done.
    QCOMPARE(lockItem(a), nullptr);
    QCOMPARE(LockList::instance().findBySerialNumber(a), nullptr);
    QCOMPARE(selectedSerialNumber(), locks_.serialNumber("b"));
}

void MainWindowTest::reAddedLockMovesToTheGroupOfItsNewPid() {
    QVERIFY(locks_.add("a", 1));
    QVERIFY(locks_.add("b", 1));
    openWindow();
    LockEntry *b = LockList::instance().findBySerialNumber(locks_.serialNumber("b"));
    QVERIFY(b != nullptr);
    QCOMPARE(vk_verify_pin(b->handle(), VK_PIN_DEVELOPER, TestLocks::kFactoryDeveloperPin), 0u);
    const char seed[] = "a new seed";
    QCOMPARE(vk_set_pid(b->handle(), seed, sizeof seed - 1), 0u);
    QCOMPARE(b->reloadPid(), 0u);

    window_->reAddLockNode(b);
    QCOMPARE(tree()->topLevelItemCount(), 2);
    QCOMPARE(tree()->topLevelItem(0)->childCount(), 1);
    QCOMPARE(tree()->topLevelItem(1)->text(0), QStringLiteral("PID: %1").arg(locks_.pid("b")));
    QCOMPARE(tree()->topLevelItem(1)->child(0), lockItem(b->serialNumber()));
    QCOMPARE(selectedSerialNumber(), b->serialNumber());

    // Moved back, its old group is found again and the emptied one goes.
    QCOMPARE(vk_factory_reset(b->handle()), 0u);
    QVERIFY(locks_.unplug("a"));
    QTRY_VERIFY_WITH_TIMEOUT(tree()->topLevelItemCount() == 1, kWatchTimeoutMs);
    QCOMPARE(tree()->topLevelItem(0)->text(0), QStringLiteral("PID: %1").arg(locks_.pid("b")));
}

void MainWindowTest::failedWatchIsReportedAndTheWindowStillOpens() {
    // A simulator directory that is a symbolic link to itself cannot be watched.
    const QString loop = locks_.simulatorDirectory() + QStringLiteral("-loop");
    QVERIFY(QFile::link(loop, loop));
    const QByteArray simulatorDirectory = qgetenv("VELKOR_SIM_DIR");
    qputenv("VELKOR_SIM_DIR", loop.toUtf8());
    openWindow();
    qputenv("VELKOR_SIM_DIR", simulatorDirectory);
    QFile::remove(loop);

    QCOMPARE(boxes_.size(), size_t(1));
    QCOMPARE(boxes_[0].title, QStringLiteral("Velkor开发商工具"));
    QCOMPARE(boxes_[0].text, QStringLiteral("加密锁插拔消息注册失败"));
    QCOMPARE(boxes_[0].buttons, QStringList{QStringLiteral("确定")});
    QVERIFY(window_->isVisible());
}

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"

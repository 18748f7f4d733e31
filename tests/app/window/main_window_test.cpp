// The main window on simulated locks: the tree of PID groups, its nodes, verification from the
// tree, and the tree following locks that are plugged and unplugged (through the real watch).
#include "app/mainwindow.h"
#include "lockapi/vk_api.h"
#include "pages/dlgbasicinfo.h"
#include "pages/dlgfilemanager.h"
#include "pages/dlgpinsetting.h"
#include "shell/dialog_runner.h"
#include "shell/message_box.h"
#include "shell/status_texts.h"
#include "sim/sim_admin.h"
#include "test_locks.h"
#include "wrapper/lock_list.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <poll.h>
#include <utility>
#include <vector>

namespace {

constexpr int kWatchTimeoutMs = 10000;
// Reading a lock takes a few hundred milliseconds at most; far more means it never ends.
constexpr int kReadingTimeoutMs = 20000;
// A lock that drops every request: each is given up after the link's time-outs, seconds each.
constexpr uint32_t kNeverAnswers = 1000000;
constexpr int kFaultyLockTimeoutMs = 90000;
// A lock that answers this slowly takes seconds to read, where another takes milliseconds.
constexpr uint32_t kSlowReportMs = 20;
// The lock command that reads an information item.
constexpr int kDeviceInfoOpcode = 0x12;

QString statusOf(QTreeWidget *tree, QTreeWidgetItem *item) {
    return tree->itemWidget(item, 0)->findChild<QLabel *>(QStringLiteral("lab_status"))->text();
}

LockEntry *lockOf(const QTreeWidgetItem *item) {
    return item != nullptr ? item->data(0, Qt::UserRole).value<LockEntry *>() : nullptr;
}

QPushButton *nodeButton(QTreeWidget *tree, QTreeWidgetItem *item, const char *name) {
    return tree->itemWidget(item, 0)->findChild<QPushButton *>(QLatin1String(name));
}

// Every message the program logs while one is alive.
class LoggedMessages {
public:
    LoggedMessages() { previous_ = qInstallMessageHandler(&LoggedMessages::log); }
    ~LoggedMessages() {
        qInstallMessageHandler(previous_);
        messages().clear();
    }
    static QStringList &messages() {
        static QStringList logged;
        return logged;
    }

private:
    static void log(QtMsgType, const QMessageLogContext &, const QString &message) {
        messages().append(message);
    }

    QtMessageHandler previous_;
};

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void noLockLeavesAnEmptyTreeAndClearedPages();
    void locksAreGroupedByPidInListOrder();
    void aboutTellsTheVersionsOfProgramLibraryAndSelectedLock();
    void factoryDeveloperPinShowsTheHintAndNoButton();
    void lockThatDoesNotOpenIsListedWithItsFailure();
    void startWithThreeLocksLogsNothing();
    void nodesAreAsTallAsTwoLinesOfTheirFont();
    void nodesTellEverythingAndStayReadableWhenSelected();
    void screenReaderNamesEveryField();
    void keyboardRefreshesQuitsAndReachesEveryControl();
    void windowFitsTheScreenAndKeepsItsPlace();
    void aLockThatDoesNotAnswerHidesNoOtherLock();
    void lockThatLeftAndCameBackWhileADialogWasOpenIsOpenedAnew();
    void dialogsWorkOnTheLockRepluggedUnderThem();
    void verificationFromTheTreeTurnsTheNodeBlack();
    void cancelledVerificationChangesNothing();
    void refreshSelectsTheFirstLock();
    void unpluggingFollowsTheSelection();
    void deviceChangesWaitForAnOpenLockDialog();
    void reAddedLockMovesToTheGroupOfItsNewPid();
    void failedWatchIsReportedAndTheWindowStillOpens();
    void theWindowShowsAtOnceAndNodesAppearAsTheirLocksAreRead();
    void aSelectionMadeWhileLocksAreReadStays_data();
    void aSelectionMadeWhileLocksAreReadStays();
    void aSlowLockDoesNotHoldUpAnotherLocksOperation();

private:
    QTreeWidget *tree() const { return window_->findChild<QTreeWidget *>(QStringLiteral("treeWidget_lock")); }
    std::vector<LockPage *> pages() const;
    // The selected lock's serial number; empty for a group or none.
    QString selectedSerialNumber() const;
    QTreeWidgetItem *lockItem(const QString &serialNumber) const;
    // Opens the window and waits until it has read every lock.
    void openWindow();
    bool waitForLocksRead(int timeoutMs = kReadingTimeoutMs) const;
    // Of the locks named, the one the lock list puts first.
    std::string firstInListOrder(const std::vector<std::string> &names) const;
    // Two locks, the first in list order slow to answer; the window opened without waiting.
    // The serial numbers of the slow and the fast one, read before (the simulator refuses to
    // show a lock while the window works on it); empty when the locks could not be made.
    std::pair<QString, QString> openOnASlowAndAFastLock();

    TestLocks locks_;
    std::unique_ptr<MainWindow> window_;
    std::vector<MessageBoxRequest> boxes_;
};

std::vector<LockPage *> MainWindowTest::pages() const {
    auto *tabs = window_->findChild<QTabWidget *>(QStringLiteral("tabWidget_main"));
    std::vector<LockPage *> pages;
    for (int i = 0; i < tabs->count(); ++i) {
        // Each page scrolls in its tab.
        pages.push_back(tabs->widget(i)->findChild<LockPage *>());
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
    QVERIFY(waitForLocksRead());
}

bool MainWindowTest::waitForLocksRead(int timeoutMs) const {
    // A device change that waited for a dialog or a wait is followed from the event loop.
    QCoreApplication::processEvents();
    return QTest::qWaitFor([this]() { return !window_->isReadingLocks(); }, timeoutMs);
}

std::string MainWindowTest::firstInListOrder(const std::vector<std::string> &names) const {
    LockList probe;
    if (probe.build() != 0 || probe.entries().empty()) {
        return std::string();
    }
    for (const std::string &name : names) {
        if (locks_.serialNumber(name) == probe.entries()[0]->serialNumber()) {
            return name;
        }
    }
    return std::string();
}

std::pair<QString, QString> MainWindowTest::openOnASlowAndAFastLock() {
    if (!locks_.add("a", 1) || !locks_.add("b", 2)) {
        return {};
    }
    const std::string slow = firstInListOrder({"a", "b"});
    const std::string fast = slow == "a" ? "b" : "a";
    // Reading a lock takes a few dozen requests, each several reports: seconds at this pace.
    if (slow.empty() || !locks_.addLatency(slow, kSlowReportMs)) {
        return {};
    }
    const QString slowSerial = locks_.serialNumber(slow), fastSerial = locks_.serialNumber(fast);
    window_ = std::make_unique<MainWindow>();
    window_->show();
    return {slowSerial, fastSerial};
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
    QVERIFY(tabs->widget(0)->findChild<DlgBasicInfo *>() != nullptr);
    QVERIFY(tabs->widget(1)->findChild<DlgFileManager *>() != nullptr);
    QVERIFY(tabs->widget(2)->findChild<DlgPINSetting *>() != nullptr);
    for (LockPage *page : pages()) {
        QCOMPARE(page->lock(), nullptr);
    }
    QVERIFY(boxes_.empty());

    // How to get a lock, with a command line to copy, until one arrives.
    auto *hint = window_->findChild<QLabel *>(QStringLiteral("label_no_locks"));
    QVERIFY(hint != nullptr && hint->isVisible());
    QCOMPARE(hint->text(),
             QStringLiteral("未发现加密锁。请插入加密锁，或用以下命令创建模拟锁：velkor-sim new "
                            "demo --pid 0x12345678"));
    QVERIFY(hint->textInteractionFlags() & Qt::TextSelectableByMouse);
    QVERIFY(locks_.add("a", 1));
    QTRY_VERIFY_WITH_TIMEOUT(tree()->topLevelItemCount() == 1, kWatchTimeoutMs);
    QVERIFY(waitForLocksRead());
    QVERIFY(!hint->isVisible());
}

void MainWindowTest::aboutTellsTheVersionsOfProgramLibraryAndSelectedLock() {
    openWindow();
    auto *about = window_->findChild<QAction *>(QStringLiteral("actionAbout"));
    QVERIFY(about != nullptr);
    about->trigger();
    QCOMPARE(boxes_.size(), size_t{1});
    QVERIFY(boxes_.back().text.contains(QStringLiteral("加密锁库版本: ") +
                                        QString::fromUtf8(vk_library_version())));
    QVERIFY(boxes_.back().text.contains(QStringLiteral("所选加密锁固件版本: 未选择加密锁")));

    window_.reset();
    QVERIFY(locks_.add("a", 2));
    openWindow();
    QVERIFY(tree()->currentItem() != nullptr);
    window_->findChild<QAction *>(QStringLiteral("actionAbout"))->trigger();
    // The simulated lock's firmware, 0x02030001.
    QVERIFY2(boxes_.back().text.endsWith(QStringLiteral("所选加密锁固件版本: 2.3.0.1")),
             qPrintable(boxes_.back().text));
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
    // Two lines of the node's font, between margins: 34 pixels at 96 DPI and a 9-point font.
    QCOMPARE(node->height(), 2 + 2 * QFontMetrics(node->font()).lineSpacing() + 2);
    QCOMPARE(node->contentsMargins(), QMargins(2, 2, 2, 2));
    QCOMPARE(node->findChild<QLabel *>(QStringLiteral("lab_chip_sn"))->text(), locks_.serialNumber("c"));
    auto *simulated = node->findChild<QLabel *>(QStringLiteral("lab_simulated"));
    QVERIFY(simulated != nullptr && simulated->isVisibleTo(node));
    QCOMPARE(simulated->text(), QStringLiteral("[模拟]"));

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
             item->isSelected() ? QStringLiteral("QLabel{color: palette(highlighted-text);}")
                                : QStringLiteral("QLabel{color: rgb(255, 0, 0);}"));
    QVERIFY(node->findChild<QPushButton *>(QStringLiteral("btn_verifyDevpPIN"))->isHidden());
}

void MainWindowTest::lockThatDoesNotOpenIsListedWithItsFailure() {
    QVERIFY(locks_.add("a", 1));
    QVERIFY(locks_.breakLoginValue("a"));
    openWindow();
    QTreeWidgetItem *item = lockItem(locks_.serialNumber("a"));
    QVERIFY(item != nullptr);
    // The label shows the failure line; the tooltip all of it, the hint included.
    const QString failure =
        QStringLiteral("打开锁失败，错误码: 0x0200000e(%1)！")
            .arg(QString::fromStdString(StatusTexts::instance().errorTextByName("VK_ERROR_WRONG_PASSWORD")));
    QCOMPARE(statusOf(tree(), item), failure);
    QWidget *node = tree()->itemWidget(item, 0);
    // The serial number, marked as a simulated lock's, then the whole state.
    QCOMPARE(node->toolTip(), locks_.serialNumber("a") + QStringLiteral(" [模拟]\n") + failure +
                                  QStringLiteral("\n加密锁不接受登录值：请检查设置config.login_value。"));
    QVERIFY(nodeButton(tree(), item, "btn_verifyDevpPIN")->isHidden());
    QPushButton *retry = nodeButton(tree(), item, "btn_retry");
    QVERIFY(!retry->isHidden());
    QCOMPARE(retry->text(), QStringLiteral("重试"));

    // Still refused: the same again. Taken: the lock's state.
    retry->click();
    QVERIFY(waitForLocksRead());
    QCOMPARE(statusOf(tree(), lockItem(locks_.serialNumber("a"))), failure);
    QVERIFY(locks_.restoreLoginValue("a"));
    nodeButton(tree(), lockItem(locks_.serialNumber("a")), "btn_retry")->click();
    QVERIFY(waitForLocksRead());
    item = lockItem(locks_.serialNumber("a"));
    QCOMPARE(statusOf(tree(), item), QStringLiteral("初始开发者PIN尚未修改，请前往'PIN管理'页面修改！"));
    QVERIFY(nodeButton(tree(), item, "btn_retry")->isHidden());
    QCOMPARE(tree()->itemWidget(item, 0)->toolTip(),
             locks_.serialNumber("a") +
                 QStringLiteral(" [模拟]\n初始开发者PIN尚未修改，请前往'PIN管理'页面修改！"));
    QVERIFY(boxes_.empty());
}

void MainWindowTest::startWithThreeLocksLogsNothing() {
    QVERIFY(locks_.add("a", 1));
    QVERIFY(locks_.addWithChangedDeveloperPin("b", 1));
    QVERIFY(locks_.add("c", 2));
    const LoggedMessages logged;
    openWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    // Nodes are shown again whenever a lock's state may have changed.
    for (LockEntry *lock : LockList::instance().entries()) {
        window_->updateLockNode(lock);
    }
    QCoreApplication::processEvents();
    // The offscreen platform the tests run on says, each time a window's minimum size changes,
    // that it cannot pass that on: that is the platform's, not the program's.
    const QStringList messages = LoggedMessages::messages().filter(
        QRegularExpression(QStringLiteral("^(?!This plugin does not support propagateSizeHints\\(\\)$)")));
    QCOMPARE(messages.join(QLatin1Char('\n')), QString());
    // The program's icon, drawn from its resource.
    QVERIFY(!window_->windowIcon().pixmap(QSize(32, 32)).isNull());
    // The link that verifies is underlined, as a link is.
    QVERIFY(nodeButton(tree(), lockItem(locks_.serialNumber("b")), "btn_verifyDevpPIN")->font().underline());
}

void MainWindowTest::nodesAreAsTallAsTwoLinesOfTheirFont() {
    QVERIFY(locks_.addWithChangedDeveloperPin("a", 1));
    const QFont normal = QApplication::font();
    QFont large = normal;
    large.setPointSizeF(normal.pointSizeF() * 2); // as at 192 DPI
    QApplication::setFont(large);
    openWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QTreeWidgetItem *item = lockItem(locks_.serialNumber("a"));
    QWidget *node = tree()->itemWidget(item, 0);
    const int lineSpacing = node->fontMetrics().lineSpacing();
    const int height = node->height();
    const QRect row = tree()->visualItemRect(item);
    const QRect serial = node->findChild<QLabel *>(QStringLiteral("lab_chip_sn"))->geometry();
    const QRect status = node->findChild<QLabel *>(QStringLiteral("lab_status"))->geometry();
    QApplication::setFont(normal);

    QVERIFY(lineSpacing > QFontMetrics(normal).lineSpacing());
    QCOMPARE(height, 4 + 2 * lineSpacing);
    QVERIFY2(row.height() >= height,
             qPrintable(QStringLiteral("row %1, node %2").arg(row.height()).arg(height)));
    // The two rows of text sit one below the other, each a line high.
    QVERIFY(serial.bottom() < status.top());
    QVERIFY(serial.height() >= lineSpacing && status.height() >= lineSpacing);
}

void MainWindowTest::nodesTellEverythingAndStayReadableWhenSelected() {
    QVERIFY(locks_.add("a", 1));                        // the factory developer PIN: a long hint in red
    QVERIFY(locks_.addWithChangedDeveloperPin("b", 1)); // a blue link to verify
    openWindow();
    const QString a = locks_.serialNumber("a"), b = locks_.serialNumber("b");
    const QString hint = QStringLiteral("初始开发者PIN尚未修改，请前往'PIN管理'页面修改！");
    const QString unverified = QStringLiteral("开发者PIN未验证！");
    QTreeWidgetItem *itemA = lockItem(a);
    QTreeWidgetItem *itemB = lockItem(b);
    QWidget *nodeA = tree()->itemWidget(itemA, 0);
    QWidget *nodeB = tree()->itemWidget(itemB, 0);

    // The screen reader and the tooltip get the whole serial number, the simulated lock's mark
    // and the whole state.
    const QString simulated = QStringLiteral(" [模拟]\n");
    QCOMPARE(itemA->data(0, Qt::AccessibleTextRole).toString(), a + simulated + hint);
    QCOMPARE(itemB->data(0, Qt::AccessibleTextRole).toString(), b + simulated + unverified);
    QCOMPARE(nodeA->toolTip(), a + simulated + hint);
    // With the tree at its narrowest, the hint is cut short and the link stays whole.
    window_->findChild<QSplitter *>(QStringLiteral("splitter"))->setSizes({tree()->minimumWidth(), 2000});
    QCoreApplication::processEvents();
    auto *statusA = nodeA->findChild<QLabel *>(QStringLiteral("lab_status"));
    QVERIFY(statusA->width() < statusA->fontMetrics().horizontalAdvance(hint));
    QPushButton *verifyB = nodeButton(tree(), itemB, "btn_verifyDevpPIN");
    QVERIFY(verifyB->width() >= verifyB->sizeHint().width());

    // Texts on the highlight take its text colour; the others stay red and blue.
    const auto colourOf = [](const QWidget *widget) {
        return widget->palette().color(widget->foregroundRole());
    };
    auto *statusB = nodeB->findChild<QLabel *>(QStringLiteral("lab_status"));
    const QColor highlighted = tree()->palette().color(QPalette::HighlightedText);
    const QColor red(255, 0, 0), blue(0, 0, 255);
    QVERIFY(highlighted != red && highlighted != blue);
    tree()->setCurrentItem(itemB);
    QTRY_COMPARE(colourOf(statusB), highlighted);
    QCOMPARE(colourOf(verifyB), highlighted);
    QCOMPARE(colourOf(statusA), red);
    tree()->setCurrentItem(itemA);
    QTRY_COMPARE(colourOf(statusA), highlighted);
    QCOMPARE(colourOf(nodeA->findChild<QLabel *>(QStringLiteral("lab_chip_sn"))), highlighted);
    QCOMPARE(colourOf(statusB), red);
    QCOMPARE(colourOf(verifyB), blue);

    // The basic page's serial number can be selected and copied.
    auto *serial = window_->findChild<QLabel *>(QStringLiteral("label_chip_sn"));
    QVERIFY(serial->textInteractionFlags() & Qt::TextSelectableByMouse);
    QVERIFY(serial->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    serial->setSelection(0, serial->text().size());
    QTest::keySequence(serial, QKeySequence::Copy);
    QCOMPARE(QGuiApplication::clipboard()->text(), serial->text());
    QVERIFY(!serial->text().isEmpty());
}

void MainWindowTest::screenReaderNamesEveryField() {
    QVERIFY(locks_.addWithChangedDeveloperPin("a", 1));
    openWindow();
    const auto nameOf = [](QWidget *widget) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        return accessible != nullptr ? accessible->text(QAccessible::Name) : QString();
    };
    // Each field by the label in front of it.
    for (const char *field : {"lineEdit_PID", "lineEdit_seed"}) {
        auto *edit = window_->findChild<QLineEdit *>(QLatin1String(field));
        QVERIFY2(edit != nullptr, field);
        const QList<QLabel *> labels = window_->findChildren<QLabel *>();
        const auto buddy =
            std::find_if(labels.begin(), labels.end(), [edit](QLabel *l) { return l->buddy() == edit; });
        QVERIFY2(buddy != labels.end(), field);
        QCOMPARE(nameOf(edit), (*buddy)->text());
    }
    // The four PIN fields of each group by names of their own.
    QStringList names;
    for (const char *group : {"devp", "user"}) {
        for (const char *field : {"old", "new", "confirm", "try_max"}) {
            auto *edit =
                window_->findChild<QLineEdit *>(QStringLiteral("lineEdit_%1_pin_%2").arg(group, field));
            QVERIFY(edit != nullptr);
            names << nameOf(edit);
        }
    }
    QCOMPARE(names, (QStringList{"开发者PIN：输入旧PIN", "开发者PIN：输入新PIN", "开发者PIN：确认新PIN",
                                 "开发者PIN：最大尝试次数", "用户PIN：输入旧PIN", "用户PIN：输入新PIN",
                                 "用户PIN：确认新PIN", "用户PIN：最大尝试次数"}));
}

void MainWindowTest::keyboardRefreshesQuitsAndReachesEveryControl() {
    QVERIFY(locks_.addWithChangedDeveloperPin("a", 1));
    openWindow();
    QApplication::setActiveWindow(window_.get());
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    const QString a = locks_.serialNumber("a");

    // Tab from the tree reaches every control the window shows, and comes back to the tree.
    tree()->setFocus();
    QList<QWidget *> reached;
    for (int i = 0; i < 200; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *focus = QApplication::focusWidget();
        if (focus == tree() || reached.contains(focus)) {
            break;
        }
        reached << focus;
    }
    QCOMPARE(QApplication::focusWidget(), tree());
    QStringList missed;
    for (QWidget *widget : window_->findChildren<QWidget *>()) {
        if (widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus) &&
            widget->focusProxy() == nullptr && widget != tree() && !reached.contains(widget)) {
            missed << widget->objectName();
        }
    }
    QCOMPARE(missed, QStringList());
    QCOMPARE(reached.value(0), window_->findChild<QWidget *>(QStringLiteral("pushButton_lock_refresh")));

    // F5 reads the locks anew, as Refresh does.
    QSignalSpy read(window_.get(), &MainWindow::locksRead);
    QTest::keyClick(window_.get(), Qt::Key_F5);
    QVERIFY(waitForLocksRead());
    QCOMPARE(read.count(), 1);
    QVERIFY(lockItem(a) != nullptr);

    // Ctrl+Q quits.
    QCOMPARE(window_->findChild<QAction *>(QStringLiteral("actionExit"))->shortcut(),
             QKeySequence(QStringLiteral("Ctrl+Q")));
    QTest::keyClick(window_.get(), Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!window_->isVisible());
}

void MainWindowTest::windowFitsTheScreenAndKeepsItsPlace() {
    QVERIFY(locks_.add("a", 1));
    // Fonts three times as large ask for more than the screen has.
    const QFont normal = QApplication::font();
    QFont large = normal;
    large.setPointSizeF(normal.pointSizeF() * 3);
    QApplication::setFont(large);
    openWindow();
    const QSize asked = window_->sizeHint();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect opened = window_->frameGeometry();
    QApplication::setFont(normal);
    QVERIFY(asked.width() > area.width() || asked.height() > area.height());
    QVERIFY2(area.contains(opened), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                   .arg(opened.x())
                                                   .arg(opened.y())
                                                   .arg(opened.width())
                                                   .arg(opened.height())));

    // The size and place the user leaves it at are where it opens next.
    const QRect left(area.topLeft() + QPoint(40, 60), QSize(700, 450));
    window_->setGeometry(left);
    QVERIFY(window_->close());
    openWindow();
    QCOMPARE(window_->geometry(), left);
}

void MainWindowTest::aLockThatDoesNotAnswerHidesNoOtherLock() {
    QVERIFY(locks_.add("a", 1));
    QVERIFY(locks_.add("b", 1));
    QVERIFY(locks_.add("c", 2));
    // The enumeration stops reading at the first lock that fails: make that the first it meets.
    const std::string faulty = firstInListOrder({"a", "b", "c"});
    QVERIFY(!faulty.empty());
    std::vector<std::string> healthy;
    for (const char *name : {"a", "b", "c"}) {
        if (name != faulty) {
            healthy.push_back(name);
        }
    }
    // One of the others refuses every open, to be retried while the faulty lock still fails.
    const std::string refusing = healthy[0];
    const std::string fine = healthy[1];
    QVERIFY(locks_.breakLoginValue(refusing));
    QVERIFY(locks_.dropReplies(faulty, kNeverAnswers));
    window_ = std::make_unique<MainWindow>();
    window_->show();
    QVERIFY(waitForLocksRead(kFaultyLockTimeoutMs));

    // Every other lock shows as itself, in the group of its PID.
    QCOMPARE(LockList::instance().entries().size(), size_t(3));
    QTreeWidgetItem *fineItem = lockItem(locks_.serialNumber(fine));
    QVERIFY(fineItem != nullptr);
    QCOMPARE(fineItem->parent()->text(0), QStringLiteral("PID: %1").arg(locks_.pid(fine)));
    QCOMPARE(statusOf(tree(), fineItem), QStringLiteral("初始开发者PIN尚未修改，请前往'PIN管理'页面修改！"));
    QTreeWidgetItem *refusingItem = lockItem(locks_.serialNumber(refusing));
    QVERIFY(refusingItem != nullptr);
    QVERIFY(statusOf(tree(), refusingItem).startsWith(QStringLiteral("打开锁失败")));

    // The faulty lock has a node of its own, which tells where it is and what failed.
    const auto faultyItem = [this]() -> QTreeWidgetItem * {
        for (int i = 0; i < tree()->topLevelItemCount(); ++i) {
            QTreeWidgetItem *group = tree()->topLevelItem(i);
            if (group->text(0) == QStringLiteral("PID: - - - - - -")) {
                return group->childCount() == 1 ? group->child(0) : nullptr;
            }
        }
        return nullptr;
    };
    QVERIFY(faultyItem() != nullptr);
    QWidget *node = tree()->itemWidget(faultyItem(), 0);
    QCOMPARE(node->findChild<QLabel *>(QStringLiteral("lab_chip_sn"))->text(), QStringLiteral("- - - - - -"));
    QCOMPARE(statusOf(tree(), faultyItem()), QStringLiteral("未能读出加密锁的信息！"));
    const QStringList tip = node->toolTip().split(QLatin1Char('\n'));
    QCOMPARE(tip.value(0), QStringLiteral("sim:hid:") + QString::fromStdString(faulty));
    QVERIFY2(tip.value(1).startsWith(QStringLiteral("未能读出加密锁的信息！错误码: 0x02")),
             qPrintable(tip.join('|')));
    QVERIFY(!nodeButton(tree(), faultyItem(), "btn_retry")->isHidden());
    QCOMPARE(lockOf(faultyItem())->handle(), 0u);

    // Retry on another lock works while the faulty one still fails.
    QVERIFY(locks_.restoreLoginValue(refusing));
    nodeButton(tree(), refusingItem, "btn_retry")->click();
    QVERIFY(waitForLocksRead(kFaultyLockTimeoutMs));
    QCOMPARE(statusOf(tree(), lockItem(locks_.serialNumber(refusing))),
             QStringLiteral("初始开发者PIN尚未修改，请前往'PIN管理'页面修改！"));
    QVERIFY(faultyItem() != nullptr);

    // Once the faulty lock answers again, its own Retry shows it as itself.
    QVERIFY(locks_.dropReplies(faulty, 0));
    nodeButton(tree(), faultyItem(), "btn_retry")->click();
    QVERIFY(waitForLocksRead(kFaultyLockTimeoutMs));
    QTreeWidgetItem *answering = lockItem(locks_.serialNumber(faulty));
    QVERIFY(answering != nullptr);
    QCOMPARE(statusOf(tree(), answering), QStringLiteral("初始开发者PIN尚未修改，请前往'PIN管理'页面修改！"));
    QVERIFY(faultyItem() == nullptr);
    QCOMPARE(LockList::instance().entries().size(), size_t(3));
    QVERIFY(boxes_.empty());
}

void MainWindowTest::lockThatLeftAndCameBackWhileADialogWasOpenIsOpenedAnew() {
    QVERIFY(locks_.addWithChangedDeveloperPin("a", 1));
    openWindow();
    const QString a = locks_.serialNumber("a");
    LockEntry *lock = LockList::instance().findBySerialNumber(a);
    auto *notifier = window_->findChild<QSocketNotifier *>();
    QVERIFY(notifier != nullptr);
    const auto waitForTheWatch = [notifier]() {
        pollfd watch = {static_cast<int>(notifier->socket()), POLLIN, 0};
        const bool told = ::poll(&watch, 1, kWatchTimeoutMs) == 1;
        QCoreApplication::processEvents();
        return told;
    };
    // Unplugged and plugged again while a dialog is open on it, which then is cancelled.
    bool replugged = false;
    const auto replugWhileOpen = [&](QDialog &) {
        replugged = locks_.unplug("a") && waitForTheWatch() && locks_.plug("a") && waitForTheWatch();
        return int(QDialog::Rejected);
    };
    const auto verifyFromTheTree = [this, a]() {
        setDialogHook([](QDialog &dialog) {
            dialog.findChild<QLineEdit *>(QStringLiteral("lineEdit_pin"))
                ->setText(QLatin1String(TestLocks::kChangedDeveloperPin));
            dialog.findChild<QPushButton *>(QStringLiteral("pushButton_ok"))->click();
            return dialog.result();
        });
        nodeButton(tree(), lockItem(a), "btn_verifyDevpPIN")->click();
    };

    // The PIN dialog of the basic information page.
    verifyFromTheTree();
    QCOMPARE(statusOf(tree(), lockItem(a)), QStringLiteral("开发者PIN已验证"));
    setDialogHook(replugWhileOpen);
    window_->findChild<QPushButton *>(QStringLiteral("pushButton_user_pin_verify"))->click();
    QVERIFY(replugged);
    QVERIFY(waitForLocksRead());
    // The same entry, opened anew: the lock answers, and shows what it holds now.
    QCOMPARE(LockList::instance().findBySerialNumber(a), lock);
    QVERIFY(lock->answers());
    QCOMPARE(statusOf(tree(), lockItem(a)), QStringLiteral("开发者PIN未验证！"));
    QCOMPARE(window_->findChild<QPushButton *>(QStringLiteral("pushButton_devp_pin_verify"))->text(),
             QStringLiteral("开发者PIN(未验证)"));
    QCOMPARE(pages()[0]->lock(), lock);

    // The key test dialog of the file page, on a key file listed once the PIN is verified.
    QVERIFY(vksim::edit_lock(vksim::SimDir(qgetenv("VELKOR_SIM_DIR").toStdString()), "a",
                             [](vksim::LockState &state) {
                                 state.fs.files = {{"hmac.qmh", vksim::kKeyFile, 0, 0, vksim::Bytes(32, 7)}};
                                 return vksim::AdminError();
                             })
                .empty());
    verifyFromTheTree();
    auto *files = window_->findChild<QListWidget *>(QStringLiteral("listWidget_file"));
    QCOMPARE(files->count(), 1);
    replugged = false;
    setDialogHook(replugWhileOpen);
    window_->findChild<QPushButton *>(QStringLiteral("pushButton_file_test"))->click();
    QVERIFY(replugged);
    QVERIFY(waitForLocksRead());
    QVERIFY(lock->answers());
    QCOMPARE(statusOf(tree(), lockItem(a)), QStringLiteral("开发者PIN未验证！"));
    // Listed again as the lock lists them now, without its PIN verified.
    QCOMPARE(files->count(), 0);
    verifyFromTheTree();
    QCOMPARE(files->count(), 1);
    QVERIFY(boxes_.empty());
}

void MainWindowTest::dialogsWorkOnTheLockRepluggedUnderThem() {
    QVERIFY(locks_.addWithChangedDeveloperPin("a", 1));
    QVERIFY(vksim::edit_lock(vksim::SimDir(qgetenv("VELKOR_SIM_DIR").toStdString()), "a",
                             [](vksim::LockState &state) {
                                 state.fs.files = {{"hmac.qmh", vksim::kKeyFile, 0, 0, vksim::Bytes(32, 7)}};
                                 return vksim::AdminError();
                             })
                .empty());
    openWindow();
    const QString a = locks_.serialNumber("a");
    LockEntry *lock = LockList::instance().findBySerialNumber(a);
    auto *notifier = window_->findChild<QSocketNotifier *>();
    QVERIFY(notifier != nullptr);
    const auto replug = [this, notifier]() {
        const auto waitForTheWatch = [notifier]() {
            pollfd watch = {static_cast<int>(notifier->socket()), POLLIN, 0};
            const bool told = ::poll(&watch, 1, kWatchTimeoutMs) == 1;
            QCoreApplication::processEvents();
            return told;
        };
        return locks_.unplug("a") && waitForTheWatch() && locks_.plug("a") && waitForTheWatch();
    };
    const QString reopened =
        QStringLiteral("加密锁已被拔出并重新插入，现已重新打开。此前校验过的PIN已失效，需要重新校验。");

    // The PIN dialog: replugged while open, the PIN then verifies on the lock opened anew.
    bool replugged = false;
    setDialogHook([&](QDialog &dialog) {
        replugged = replug();
        dialog.findChild<QLineEdit *>(QStringLiteral("lineEdit_pin"))
            ->setText(QLatin1String(TestLocks::kChangedDeveloperPin));
        dialog.findChild<QPushButton *>(QStringLiteral("pushButton_ok"))->click();
        return dialog.result();
    });
    nodeButton(tree(), lockItem(a), "btn_verifyDevpPIN")->click();
    QVERIFY(replugged);
    QCOMPARE(boxes_.size(), size_t(1));
    QCOMPARE(boxes_[0].text, reopened);
    QVERIFY(waitForLocksRead());
    QCOMPARE(LockList::instance().findBySerialNumber(a), lock);
    QCOMPARE(statusOf(tree(), lockItem(a)), QStringLiteral("开发者PIN已验证"));
    auto *files = window_->findChild<QListWidget *>(QStringLiteral("listWidget_file"));
    QCOMPARE(files->count(), 1);

    // The key test dialog: replugged under it, its next operation asks for the user PIN again
    // and then runs on the lock as it is now.
    boxes_.clear();
    replugged = false;
    QStringList dialogs;
    setDialogHook([&](QDialog &dialog) {
        if (dialog.findChild<QLineEdit *>(QStringLiteral("lineEdit_pin")) != nullptr) {
            dialogs << dialog.findChild<QLabel *>(QStringLiteral("label_pin_target"))->text();
            dialog.findChild<QPushButton *>(QStringLiteral("pushButton_ok"))->click(); // the factory user PIN
            return dialog.result();
        }
        replugged = replug();
        dialog.findChild<QTabWidget *>(QStringLiteral("tabWidget"))->setCurrentIndex(2);
        QWidget *hmacPage = dialog.findChild<QTabWidget *>(QStringLiteral("tabWidget"))->currentWidget();
        hmacPage->findChild<QPushButton *>(QStringLiteral("pushButton_test_sign"))->click();
        return int(QDialog::Rejected);
    });
    window_->findChild<QPushButton *>(QStringLiteral("pushButton_file_test"))->click();
    QVERIFY(replugged);
    QCOMPARE(dialogs, QStringList{QStringLiteral("校验加密锁%1的用户PIN").arg(a)});
    QCOMPARE(boxes_.size(), size_t(2));
    QCOMPARE(boxes_[0].text, reopened);
    QCOMPARE(boxes_[1].text, QStringLiteral("计算成功！"));
    QVERIFY(waitForLocksRead());
    QVERIFY(lock->answers());
    // The node tells what the lock holds now: the developer PIN went with the replug.
    QCOMPARE(statusOf(tree(), lockItem(a)), QStringLiteral("开发者PIN未验证！"));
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
             item->isSelected() ? QStringLiteral("QLabel{color: palette(highlighted-text);}")
                                : QStringLiteral("QLabel{color: rgb(0, 0, 0);}"));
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
    QVERIFY(waitForLocksRead());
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
    QVERIFY(lockItem(a) != nullptr);
    QVERIFY(waitForLocksRead());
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
    QCOMPARE(vk_use_simulated_locks(loop.toUtf8().constData()), 0u);
    openWindow();
    QCOMPARE(vk_use_simulated_locks(locks_.simulatorDirectory().toUtf8().constData()), 0u);
    QFile::remove(loop);

    QCOMPARE(boxes_.size(), size_t(1));
    QCOMPARE(boxes_[0].title, QStringLiteral("Velkor开发商工具"));
    QCOMPARE(boxes_[0].text, QStringLiteral("加密锁插拔消息注册失败"));
    QCOMPARE(boxes_[0].buttons, QStringList{QStringLiteral("确定")});
    QVERIFY(window_->isVisible());
}

void MainWindowTest::theWindowShowsAtOnceAndNodesAppearAsTheirLocksAreRead() {
    const auto [slowSerial, fastSerial] = openOnASlowAndAFastLock();
    QVERIFY(!slowSerial.isEmpty() && !fastSerial.isEmpty());

    // Nothing read yet, and the window says so quietly; refreshing would only start over.
    auto *reading = window_->findChild<QLabel *>(QStringLiteral("label_reading_locks"));
    QVERIFY(reading != nullptr);
    QVERIFY(window_->isReadingLocks());
    QVERIFY(!reading->isHidden());
    QCOMPARE(reading->text(), QStringLiteral("正在读取加密锁……"));
    QCOMPARE(tree()->topLevelItemCount(), 0);
    QVERIFY(!window_->findChild<QPushButton *>(QStringLiteral("pushButton_lock_refresh"))->isEnabled());

    // The fast lock's node comes while the slow one is still read, and is shown meanwhile.
    QVERIFY(QTest::qWaitFor([&]() { return lockItem(fastSerial) != nullptr; }, kReadingTimeoutMs));
    QCOMPARE(lockItem(slowSerial), nullptr);
    QVERIFY(!reading->isHidden());
    QCOMPARE(selectedSerialNumber(), fastSerial);
    QCOMPARE(pages()[0]->lock()->serialNumber(), fastSerial);

    // At last every node stands in list order, in its PID's group, and the first lock of the
    // first group is selected, as nobody chose another.
    QVERIFY(waitForLocksRead());
    QVERIFY(reading->isHidden());
    QVERIFY(window_->findChild<QPushButton *>(QStringLiteral("pushButton_lock_refresh"))->isEnabled());
    QCOMPARE(tree()->topLevelItemCount(), 2);
    QCOMPARE(tree()->topLevelItem(0)->child(0), lockItem(slowSerial));
    QCOMPARE(tree()->topLevelItem(1)->child(0), lockItem(fastSerial));
    QCOMPARE(selectedSerialNumber(), slowSerial);
    for (LockPage *page : pages()) {
        QCOMPARE(page->lock()->serialNumber(), slowSerial);
    }
    QCOMPARE(statusOf(tree(), lockItem(slowSerial)),
             QStringLiteral("初始开发者PIN尚未修改，请前往'PIN管理'页面修改！"));
    QVERIFY(boxes_.empty());
}

void MainWindowTest::aSelectionMadeWhileLocksAreReadStays_data() {
    QTest::addColumn<bool>("picksTheGroup");
    QTest::newRow("the user picks the fast lock's group") << true;
    QTest::newRow("the user types on the page showing the fast lock") << false;
}

void MainWindowTest::aSelectionMadeWhileLocksAreReadStays() {
    QFETCH(bool, picksTheGroup);
    const auto [slowSerial, fastSerial] = openOnASlowAndAFastLock();
    QVERIFY(!slowSerial.isEmpty() && !fastSerial.isEmpty());
    QVERIFY(QTest::qWaitFor([&]() { return lockItem(fastSerial) != nullptr; }, kReadingTimeoutMs));
    QVERIFY(window_->isReadingLocks());
    auto *seed = window_->findChild<QLineEdit *>(QStringLiteral("lineEdit_seed"));
    if (picksTheGroup) {
        tree()->setCurrentItem(lockItem(fastSerial)->parent());
    } else {
        QTest::keyClicks(seed, QStringLiteral("seed"));
    }
    // It stays as the user left it when the slow lock's node comes before it.
    QVERIFY(waitForLocksRead());
    QCOMPARE(tree()->topLevelItem(0)->child(0), lockItem(slowSerial));
    if (picksTheGroup) {
        QCOMPARE(tree()->currentItem(), lockItem(fastSerial)->parent());
        QCOMPARE(pages()[0]->lock(), nullptr);
    } else {
        QCOMPARE(selectedSerialNumber(), fastSerial);
        QCOMPARE(pages()[0]->lock()->serialNumber(), fastSerial);
        QCOMPARE(seed->text(), QStringLiteral("seed"));
    }
}

void MainWindowTest::aSlowLockDoesNotHoldUpAnotherLocksOperation() {
    QVERIFY(locks_.add("a", 1));
    QVERIFY(locks_.add("b", 1));
    openWindow();
    LockEntry *a = LockList::instance().findBySerialNumber(locks_.serialNumber("a"));
    QVERIFY(a != nullptr);
    // Lock a is busy for seconds on its worker.
    QVERIFY(locks_.addLatency("a", kSlowReportMs));
    std::atomic<bool> slowWorkDone{false};
    a->worker().post([a, &slowWorkDone]() {
        a->loadAll();
        slowWorkDone = true;
    });

    // Meanwhile the page reads lock b's free capacity, and is done with it first.
    tree()->setCurrentItem(lockItem(locks_.serialNumber("b")));
    locks_.received("b", kDeviceInfoOpcode);
    window_->refreshFreeCapacity();
    QVERIFY(locks_.received("b", kDeviceInfoOpcode));
    QVERIFY(!slowWorkDone);
    QCOMPARE(window_->findChild<QLabel *>(QStringLiteral("label_free_capacity"))->text(),
             QStringLiteral("64.0 KB"));
    a->worker().waitForDone();
    QVERIFY(slowWorkDone);
}

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"

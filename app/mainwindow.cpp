#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "about_box.h"
#include "device_watch.h"
#include "lock_node_widget.h"
#include "pages/dlgbasicinfo.h"
#include "pages/dlgfilemanager.h"
#include "pages/dlgpinsetting.h"
#include "pages/dlgverifypin.h"
#include "shell/busy_cursor.h"
#include "shell/dialog_runner.h"
#include "shell/language.h"
#include "shell/lock_in_use.h"
#include "shell/message_box.h"
#include "shell/text_table.h"
#include "shell/window_size.h"
#include "wrapper/lock_list.h"
#include "wrapper/lock_texts.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QSignalBlocker>
#include <optional>
#include <utility>

namespace {

constexpr const char *kVersion = "1.0.0.42968";
// A group item keeps its PID, in decimal, under this role; a lock item its entry under UserRole.
constexpr int kPidRole = Qt::UserRole + 10;

MainWindow *g_mainWindow = nullptr;

// Sibling tools are separate programs installed beside ours; whether they start is their concern.
QString siblingToolPath(const char *fileName) {
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(fileName);
}

void startSiblingTool(const char *fileName) {
    QProcess::startDetached(siblingToolPath(fileName), QStringList());
}

LockEntry *lockOf(const QTreeWidgetItem *item) {
    return item != nullptr ? item->data(0, Qt::UserRole).value<LockEntry *>() : nullptr;
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent), ui_(std::make_unique<Ui::MainWindow>()), deviceWatch_(new DeviceWatch(this)) {
    ui_->setupUi(this);
    setWindowTitle(translate("Velkor开发商工具") + QLatin1Char('_') + QLatin1String(kVersion));
    ui_->splitter->setStretchFactor(1, 5);
    g_mainWindow = this;

    basicInfo_ = new DlgBasicInfo;
    auto *pinSetting = new DlgPINSetting;
    fileManager_ = new DlgFileManager;
    pages_ = {basicInfo_, fileManager_, pinSetting};
    connect(basicInfo_, &DlgBasicInfo::lockStateChanged, this, &MainWindow::updateLockNode);
    connect(basicInfo_, &DlgBasicInfo::pinStatesChanged, this, &MainWindow::followPinStates);
    connect(basicInfo_, &DlgBasicInfo::lockReloaded, this, &MainWindow::reAddLockNode);
    // A reset lock holds none of the files the file page showed, nor their edits.
    connect(basicInfo_, &DlgBasicInfo::lockReset, this, &MainWindow::showInPages);
    connect(pinSetting, &DlgPINSetting::lockStateChanged, this, &MainWindow::updateLockNode);
    connect(fileManager_, &DlgFileManager::freeCapacityChanged, this, &MainWindow::refreshFreeCapacity);
    const char *const tabTexts[] = {"基本信息", "文件管理", "PIN管理"};
    for (size_t i = 0; i < pages_.size(); ++i) {
        ui_->tabWidget_main->addTab(pages_[i], translate(tabTexts[i]));
    }

    offerSiblingTool(ui_->actionOpen_Encryption_Tool, "CipherBench");
    offerSiblingTool(ui_->actionOpen_Batch_Tool, "BulkSetup");
    offerSiblingTool(ui_->actionMake_K2U, "PackageForge");
    ui_->menu->setToolTipsVisible(true);
    addHelpMenu();

    // The form's sample groups go with the first refresh.
    refresh();
    showRunningLanguage();
    watchDevices();
    // Room for what the pages show (a whole row of every hex view), however large the font. The
    // splitter's hint leaves out its handle.
    growToContentsWhenFirstShown(this, QSize(ui_->splitter->handleWidth(), 0));
}

// Help > About: the program's, the lock library's and the selected lock's versions.
void MainWindow::addHelpMenu() {
    QMenu *help = ui_->menuBar->addMenu(translate("帮助"));
    help->setObjectName(QStringLiteral("menu_help"));
    QAction *about = help->addAction(translate("关于"));
    about->setObjectName(QStringLiteral("actionAbout"));
    connect(about, &QAction::triggered, this,
            [this] { showAboutBox(this, lockOf(ui_->treeWidget_lock->currentItem())); });
}

MainWindow::~MainWindow() {
    if (g_mainWindow == this) {
        g_mainWindow = nullptr;
    }
}

MainWindow *MainWindow::instance() {
    return g_mainWindow;
}

void MainWindow::on_treeWidget_lock_currentItemChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous) {
    // The items must outlive the question: device changes wait.
    const LockInUse inUse;
    if (!fileManager_->settleUnsavedEdits()) {
        const QSignalBlocker blocker(ui_->treeWidget_lock);
        ui_->treeWidget_lock->setCurrentItem(previous);
        return;
    }
    showInPages(lockOf(current));
}

void MainWindow::showInPages(LockEntry *lock) {
    clearPages();
    if (lock != nullptr) {
        for (LockPage *page : pages_) {
            page->setLock(lock);
        }
    }
}

void MainWindow::ReceiveMessage(QString) {
    showNormal();
}

void MainWindow::on_pushButton_lock_refresh_clicked() {
    if (fileManager_->settleUnsavedEdits()) {
        refresh();
    }
}

void MainWindow::on_actionOpen_Encryption_Tool_triggered() {
    startSiblingTool("CipherBench");
}

void MainWindow::on_actionExit_triggered() {
    close();
}

void MainWindow::on_actionOpen_Batch_Tool_triggered() {
    startSiblingTool("BulkSetup");
}

void MainWindow::on_actionMake_K2U_triggered() {
    startSiblingTool("PackageForge");
}

void MainWindow::on_actionchinese_simpilified_triggered() {
    switchLanguage(kLanguageChinese);
}

void MainWindow::on_actionenglish_triggered() {
    switchLanguage(kLanguageEnglish);
}

void MainWindow::OnTreeNodeVerifyDevpPIN() {
    LockEntry *lock = sender() != nullptr ? sender()->property("lock").value<LockEntry *>() : nullptr;
    if (lock == nullptr) {
        return;
    }
    // The entry has to outlive the dialog and what follows it.
    const LockInUse inUse;
    DlgVerifyPIN dialog(this);
    dialog.setDevice(lock, VK_PIN_DEVELOPER);
    if (runDialog(dialog) != QDialog::Accepted) {
        return;
    }
    {
        const BusyCursor busy;
        lock->reloadDeveloperPinVerified();
        lock->reloadUserPinVerified();
    }
    followPinStates(lock);
}

void MainWindow::OnTreeNodeRetry() {
    LockEntry *lock = sender() != nullptr ? sender()->property("lock").value<LockEntry *>() : nullptr;
    if (lock != nullptr) {
        followDeviceChanges(lock);
    }
}

void MainWindow::refreshFreeCapacity() {
    basicInfo_->refreshFreeCapacity();
}

void MainWindow::followPinStates(LockEntry *lock) {
    updateLockNode(lock);
    basicInfo_->refreshPinStates();
    // Listing needs a verified PIN: the files may show only now. The file page lists its own
    // lock's files; the others are listed for when they are shown.
    if (lock == fileManager_->lock()) {
        fileManager_->reloadFileList(lock);
    } else {
        const BusyCursor busy;
        lock->reloadFiles();
    }
}

void MainWindow::closeEvent(QCloseEvent *event) {
    if (!fileManager_->settleUnsavedEdits()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void MainWindow::updateLockNode(LockEntry *lock) {
    QTreeWidgetItem *item = lockItemOf(lock);
    if (item == nullptr) {
        return;
    }
    auto *node = qobject_cast<LockNodeWidget *>(ui_->treeWidget_lock->itemWidget(item, 0));
    if (node == nullptr) {
        node = new LockNodeWidget;
        connect(node->verifyButton(), &QPushButton::clicked, this, &MainWindow::OnTreeNodeVerifyDevpPIN);
        connect(node->retryButton(), &QPushButton::clicked, this, &MainWindow::OnTreeNodeRetry);
        ui_->treeWidget_lock->setItemWidget(item, 0, node);
    }
    const BusyCursor busy;
    node->showLock(lock);
}

void MainWindow::reAddLockNode(LockEntry *lock) {
    // The lock stays the one shown: the pages keep showing it as they do, unsaved edits included.
    const QSignalBlocker blocker(ui_->treeWidget_lock);
    addLockNode(lock);
    if (QTreeWidgetItem *item = lockItemOf(lock)) {
        ui_->treeWidget_lock->setCurrentItem(item);
    }
}

void MainWindow::refresh() {
    {
        const BusyCursor busy;
        clearPages();
        LockList &locks = LockList::instance();
        locks.clear();
        locks.build();
        rebuildTree();
    }
    // Showing the lock may report a file that could not be read: not under the wait cursor.
    ui_->treeWidget_lock->setCurrentItem(firstLockItem());
}

void MainWindow::followDeviceChanges(LockEntry *retried) {
    std::optional<BusyCursor> busy(std::in_place);
    LockEntry *shown = basicInfo_->lock();
    bool showAgain = false;
    // Nothing may show an entry that goes or is read anew; unsaved edits of its file are kept
    // aside, to be offered once the window is in order again.
    const auto lettingGo = [&](LockEntry &entry, LockList::Change change) {
        if (&entry == shown) {
            fileManager_->keepUnsavedEditsAside();
            clearPages();
            showAgain = true;
            if (change == LockList::Change::Leaving) {
                shown = nullptr;
            }
        }
        if (&entry == retried && change == LockList::Change::Leaving) {
            retried = nullptr;
        }
    };
    LockList &locks = LockList::instance();
    locks.refresh(nullptr, lettingGo);
    if (std::exchange(lockLeftSinceFollowed_, false)) {
        locks.reopenSilentLocks(lettingGo);
    }
    // A lock that did not open is tried again; one whose identity was not read, the refresh read.
    if (retried != nullptr && retried->identityRead() && retried->handle() == 0) {
        lettingGo(*retried, LockList::Change::ReadingAgain);
        retried->reopen();
    }
    {
        const QSignalBlocker blocker(ui_->treeWidget_lock);
        rebuildTree();
        QTreeWidgetItem *current = lockItemOf(shown);
        ui_->treeWidget_lock->setCurrentItem(current != nullptr ? current : firstLockItem());
    }
    // What follows may report or ask: not under the wait cursor.
    busy.reset();
    LockEntry *current = lockOf(ui_->treeWidget_lock->currentItem());
    if (showAgain || current != shown) {
        showInPages(current);
    }
    fileManager_->offerEditsKeptAside();
}

void MainWindow::watchDevices() {
    connect(deviceWatch_, &DeviceWatch::locksChanged, this, [this](bool lockLeft) {
        // Remembered until followed: a lock that left and came back meanwhile has a dead handle.
        lockLeftSinceFollowed_ = lockLeftSinceFollowed_ || lockLeft;
        followWhenNoLockInUse([window = QPointer<MainWindow>(this)]() {
            if (window != nullptr) {
                window->followDeviceChanges();
            }
        });
    });
    if (deviceWatch_->start() != 0) {
        showMessage(this, translate("加密锁插拔消息注册失败"));
    }
}

void MainWindow::offerSiblingTool(QAction *action, const char *fileName) {
    const QString path = siblingToolPath(fileName);
    const QFileInfo program(path);
    const bool installed = program.isFile() && program.isExecutable();
    action->setEnabled(installed);
    action->setToolTip(installed ? QString() : translate("未安装：找不到%1").arg(path));
}

void MainWindow::rebuildTree() {
    ui_->treeWidget_lock->clear();
    for (LockEntry *lock : LockList::instance().entries()) {
        addLockNode(lock);
    }
    ui_->treeWidget_lock->expandAll();
}

void MainWindow::addLockNode(LockEntry *lock) {
    if (lock == nullptr) {
        return;
    }
    delete lockItemOf(lock);
    auto *item = new QTreeWidgetItem;
    item->setData(0, Qt::UserRole, QVariant::fromValue(lock));
    QTreeWidgetItem *group = groupOf(*lock);
    group->addChild(item);
    group->setExpanded(true);
    updateLockNode(lock);

    QTreeWidget *tree = ui_->treeWidget_lock;
    for (int i = tree->topLevelItemCount() - 1; i >= 0; --i) {
        if (tree->topLevelItem(i)->childCount() == 0) {
            delete tree->takeTopLevelItem(i);
        }
    }
}

QTreeWidgetItem *MainWindow::groupOf(const LockEntry &lock) {
    // Locks whose PID is not known share a group of their own.
    const QString pidText = lock.hasRead(LockInfo::Pid) ? QString::number(lock.pid()) : QString();
    QTreeWidget *tree = ui_->treeWidget_lock;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (tree->topLevelItem(i)->data(0, kPidRole).toString() == pidText) {
            return tree->topLevelItem(i);
        }
    }
    auto *group = new QTreeWidgetItem(
        tree, {QStringLiteral("PID: %1").arg(pidText.isEmpty() ? noValueText() : pidText)});
    group->setData(0, kPidRole, pidText);
    return group;
}

QTreeWidgetItem *MainWindow::lockItemOf(const LockEntry *lock) const {
    if (lock == nullptr) {
        return nullptr;
    }
    QTreeWidgetItem *found = nullptr;
    QTreeWidget *tree = ui_->treeWidget_lock;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *group = tree->topLevelItem(i);
        for (int j = 0; j < group->childCount(); ++j) {
            if (lockOf(group->child(j)) == lock) {
                found = group->child(j);
            }
        }
    }
    return found;
}

QTreeWidgetItem *MainWindow::firstLockItem() const {
    QTreeWidgetItem *firstGroup = ui_->treeWidget_lock->topLevelItem(0);
    return firstGroup != nullptr ? firstGroup->child(0) : nullptr;
}

void MainWindow::clearPages() {
    for (LockPage *page : pages_) {
        page->clear();
    }
}

void MainWindow::showRunningLanguage() {
    const int running = LanguageSettings::instance().language();
    ui_->actionchinese_simpilified->setChecked(running == kLanguageChinese);
    ui_->actionenglish->setChecked(running == kLanguageEnglish);
}

void MainWindow::switchLanguage(int language) {
    const bool stored = LanguageSettings::instance().storeLanguage(language) == 0;
    showRunningLanguage();
    if (!stored) {
        showMessage(this, translate("语言设置保存失败！"));
        return;
    }
    const bool restartNow =
        askQuestion(this, translate("提示"), translate("语言设置成功！重启程序后生效！"),
                    translate("重启前请保存项目，现在重启？"), translate("现在"), translate("稍后"));
    if (restartNow && close()) {
        QProcess::startDetached(QCoreApplication::applicationFilePath(), QStringList());
    }
}

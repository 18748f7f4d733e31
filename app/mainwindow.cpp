#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "about_box.h"
#include "device_watch.h"
#include "lock_node_widget.h"
#include "pages/dlgbasicinfo.h"
#include "pages/dlgfilemanager.h"
#include "pages/dlgpinsetting.h"
#include "pages/dlgverifypin.h"
#include "shell/current_highlight.h"
#include "shell/dialog_runner.h"
#include "shell/language.h"
#include "shell/lock_in_use.h"
#include "shell/lock_work.h"
#include "shell/message_box.h"
#include "shell/scrolling_page.h"
#include "shell/text_table.h"
#include "shell/window_size.h"
#include "wrapper/lock_list.h"
#include "wrapper/lock_texts.h"
#include "wrapper/lock_worker.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTimer>
#include <QWindow>
#include <utility>
#include <vector>

namespace {

constexpr const char *kVersion = "1.0.0.42968";
// A group item keeps its PID, in decimal, under this role; a lock item its entry under UserRole.
constexpr int kPidRole = Qt::UserRole + 10;
// The window's size and place as the user left it.
constexpr const char *kWindowPlaceKey = "config.main_window";
// What makes a simulated lock in the simulator directory this program watches.
constexpr const char *kSimulatedLockCommand = "velkor-sim new demo --pid 0x12345678";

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

// What the enumeration found, and which open locks no longer answered on their handles.
struct MainWindow::Enumerated {
    uint32_t status = 0;
    std::vector<st_vk_lock_desc> locks;
    std::vector<LockEntry *> silent;
};

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent), ui_(std::make_unique<Ui::MainWindow>()), deviceWatch_(new DeviceWatch(this)),
      listWorker_(std::make_unique<LockWorker>()) {
    ui_->setupUi(this);
    // The program's icon, for every window and dialog: a resource of this static library, there
    // only once initialised.
    Q_INIT_RESOURCE(resources);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/velkor-devtool.svg")));
    setWindowTitle(translate("Velkor开发商工具") + QLatin1Char('_') + QLatin1String(kVersion));
    ui_->splitter->setStretchFactor(1, 5);
    // A lock highlighted is the lock the pages show: Cancel at a question puts both back.
    keepHighlightOnCurrent(ui_->treeWidget_lock);
    connect(ui_->treeWidget_lock->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MainWindow::showHighlightInNodes);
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
    connect(fileManager_, &DlgFileManager::lockReopened, this, &MainWindow::followReopenedLock);
    const char *const tabTexts[] = {"基本信息", "文件管理", "PIN管理"};
    for (size_t i = 0; i < pages_.size(); ++i) {
        ui_->tabWidget_main->addTab(scrollingPage(pages_[i]), translate(tabTexts[i]));
    }

    offerSiblingTool(ui_->actionOpen_Encryption_Tool, "CipherBench");
    offerSiblingTool(ui_->actionOpen_Batch_Tool, "BulkSetup");
    offerSiblingTool(ui_->actionMake_K2U, "PackageForge");
    ui_->menu->setToolTipsVisible(true);
    addKeyboardShortcuts();
    addHelpMenu();
    addReadingState();

    // The form's sample groups go at once; the locks are read once the window has shown itself,
    // so that nothing they cost delays that.
    ui_->treeWidget_lock->clear();
    showReadingState();
    showRunningLanguage();
    watchDevices();
    // Room for what the pages show (a whole row of every hex view), however large the font. The
    // splitter's hint leaves out its handle.
    // Where the user left it, else as large as that needs; within the screen either way.
    if (restoreWindowPlace(this, kWindowPlaceKey)) {
        fitIntoScreenWhenFirstShown(this);
    } else {
        growToContentsWhenFirstShown(this, QSize(ui_->splitter->handleWidth(), 0));
    }
}

void MainWindow::addKeyboardShortcuts() {
    ui_->actionExit->setShortcut(QKeySequence(Qt::CTRL + Qt::Key_Q));
    // F5 refreshes the list of locks as the button does, while the button may.
    auto *refresh = new QAction(this);
    refresh->setObjectName(QStringLiteral("actionRefreshLocks"));
    refresh->setShortcut(QKeySequence(Qt::Key_F5));
    refresh->setShortcutContext(Qt::WindowShortcut);
    connect(refresh, &QAction::triggered, this, [this]() {
        if (ui_->pushButton_lock_refresh->isEnabled()) {
            ui_->pushButton_lock_refresh->click();
        }
    });
    addAction(refresh);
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

void MainWindow::addReadingState() {
    readingLabel_ = new QLabel(translate("正在读取加密锁……"));
    readingLabel_->setObjectName(QStringLiteral("label_reading_locks"));
    // Quiet: grey, in the status bar, gone once every lock has been read.
    readingLabel_->setStyleSheet(QStringLiteral("QLabel{color: rgb(96, 96, 96);}"));
    readingLabel_->hide();
    ui_->statusBar->addWidget(readingLabel_);

    noLocksLabel_ = new QLabel(translate("未发现加密锁。请插入加密锁，或用以下命令创建模拟锁：%1")
                                   .arg(QLatin1String(kSimulatedLockCommand)));
    noLocksLabel_->setObjectName(QStringLiteral("label_no_locks"));
    // The command is there to be copied into a terminal.
    noLocksLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    noLocksLabel_->hide();
    ui_->statusBar->addWidget(noLocksLabel_);
}

MainWindow::~MainWindow() {
    // Work still running reports to this window: it ends first.
    listWorker_->waitForDone();
    for (LockEntry *lock : reading_) {
        lock->worker().waitForDone();
    }
    if (g_mainWindow == this) {
        g_mainWindow = nullptr;
    }
}

void MainWindow::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    if (!readingStarted_ && windowHandle() != nullptr) {
        windowHandle()->installEventFilter(this);
    }
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    if (watched == windowHandle() && type == QEvent::Expose && windowHandle()->isExposed() &&
        !readingStarted_) {
        windowHandle()->removeEventFilter(this);
        // After the window has painted what this exposure asks for.
        QTimer::singleShot(0, this, [this]() {
            if (!readingStarted_) {
                refresh();
            }
        });
    }
    if ((type == QEvent::MouseButtonPress || type == QEvent::KeyPress) && watched->isWidgetType() &&
        static_cast<QWidget *>(watched)->window() == this) {
        // Moving the selection now would take what the user works on from under them.
        autoSelect_ = false;
    }
    return QMainWindow::eventFilter(watched, event);
}

bool MainWindow::isReadingLocks() const {
    return !readingStarted_ || enumerating_ || !reading_.isEmpty();
}

MainWindow *MainWindow::instance() {
    return g_mainWindow;
}

void MainWindow::on_treeWidget_lock_currentItemChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous) {
    if (!selectingForTheUser_) {
        autoSelect_ = false;
    }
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
    onLockWorker(*lock, [lock]() { return lock->reloadVerifiedPins(); });
    followPinStates(lock);
}

void MainWindow::followReopenedLock(LockEntry *lock) {
    onLockWorker(*lock, [lock]() { return lock->reloadVerifiedPins(); });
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
        onLockWorker(*lock, [lock]() { return lock->reloadFiles(); });
    }
}

void MainWindow::closeEvent(QCloseEvent *event) {
    if (!fileManager_->settleUnsavedEdits()) {
        event->ignore();
        return;
    }
    saveWindowPlace(this, kWindowPlaceKey);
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
    node->showLock(lock);
    node->setHighlighted(item->isSelected());
    // The screen reader does not see item widgets: the item tells what its node shows.
    item->setData(0, Qt::AccessibleTextRole, node->accessibleText());
}

void MainWindow::showHighlightInNodes() {
    QTreeWidget *tree = ui_->treeWidget_lock;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *group = tree->topLevelItem(i);
        for (int j = 0; j < group->childCount(); ++j) {
            if (auto *node = qobject_cast<LockNodeWidget *>(tree->itemWidget(group->child(j), 0))) {
                node->setHighlighted(group->child(j)->isSelected());
            }
        }
    }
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
    readingStarted_ = true;
    clearPages();
    ui_->treeWidget_lock->clear();
    // Closed before the locks are enumerated and opened again, on the same queue.
    closeInBackground(LockList::instance().releaseAll());
    autoSelect_ = true;
    showWhenRead_ = nullptr;
    qApp->installEventFilter(this);
    enumerate(QString());
}

void MainWindow::closeInBackground(std::vector<uint32_t> handles) {
    if (handles.empty()) {
        return;
    }
    listWorker_->post([handles = std::move(handles)]() {
        for (const uint32_t handle : handles) {
            vk_close(handle);
        }
    });
}

void MainWindow::followDeviceChanges(LockEntry *retried) {
    const QString retriedKey = retried != nullptr ? retried->identityKey() : QString();
    if (isReadingLocks()) {
        // Followed once the locks being read are: their entries must stay meanwhile.
        changesWaiting_ = true;
        if (!retriedKey.isEmpty()) {
            retryWaiting_ = retriedKey;
        }
        return;
    }
    enumerate(retriedKey);
}

void MainWindow::enumerate(const QString &retriedKey) {
    enumerating_ = true;
    showReadingState();
    auto found = std::make_shared<Enumerated>();
    // A lock that left and came back meanwhile no longer answers on the handle it had.
    std::vector<std::pair<LockEntry *, uint32_t>> open;
    if (std::exchange(lockLeftSinceFollowed_, false)) {
        for (LockEntry *lock : LockList::instance().entries()) {
            if (lock->handle() != 0) {
                open.emplace_back(lock, lock->handle());
            }
        }
    }
    const QPointer<MainWindow> window(this);
    listWorker_->post([window, found, open, retriedKey]() {
        found->status = LockList::readAttached(found->locks);
        for (const auto &[lock, handle] : open) {
            if (!LockEntry::answersOn(handle)) {
                found->silent.push_back(lock);
            }
        }
        QMetaObject::invokeMethod(
            window.data(),
            [window, found, retriedKey]() {
                // The list changes only while no entry is in use.
                runWhenNoLockInUse([window, found, retriedKey]() {
                    if (window != nullptr) {
                        window->followEnumerated(*found, retriedKey);
                    }
                });
            },
            Qt::QueuedConnection);
    });
}

void MainWindow::followEnumerated(const Enumerated &found, const QString &retriedKey) {
    enumerating_ = false;
    if (found.status != 0) {
        // The list stays as it was.
        finishReadingWhenDone();
        return;
    }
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
    };
    LockList &locks = LockList::instance();
    std::vector<LockEntry *> toRead;
    std::vector<uint32_t> toClose;
    locks.follow(found.locks, toRead, toClose, nullptr, lettingGo);
    closeInBackground(std::move(toClose));
    const std::vector<LockEntry *> present = locks.entries();
    const auto inList = [&present](LockEntry *lock) {
        return std::find(present.begin(), present.end(), lock) != present.end();
    };
    // Entries read in the background have no node until they are read.
    for (LockEntry *lock : toRead) {
        reading_.insert(lock);
    }
    std::vector<LockEntry *> toOpen;
    const auto openAnew = [&](LockEntry *lock) {
        if (!reading_.contains(lock)) {
            lettingGo(*lock, LockList::Change::ReadingAgain);
            reading_.insert(lock);
            toOpen.push_back(lock);
        }
    };
    for (LockEntry *lock : found.silent) {
        if (inList(lock)) {
            openAnew(lock);
        }
    }
    // A lock that did not open, or did not tell who it is, is asked again on its own.
    LockEntry *retried = retriedKey.isEmpty() ? nullptr : locks.findByIdentityKey(retriedKey);
    if (retried != nullptr && retried->handle() == 0) {
        openAnew(retried);
    }
    showWhenRead_ = reading_.contains(shown) ? shown : nullptr;
    {
        const QSignalBlocker blocker(ui_->treeWidget_lock);
        rebuildTree();
        QTreeWidgetItem *current = lockItemOf(shown);
        // A lock read anew is selected again once it is; meanwhile nothing is.
        ui_->treeWidget_lock->setCurrentItem(current != nullptr         ? current
                                             : showWhenRead_ != nullptr ? nullptr
                                                                        : firstLockItem());
    }
    LockEntry *current = lockOf(ui_->treeWidget_lock->currentItem());
    for (LockEntry *lock : toOpen) {
        readInBackground(lock, [](LockEntry &entry) { entry.reopen(); });
    }
    for (LockEntry *lock : toRead) {
        readInBackground(lock, [](LockEntry &entry) { entry.loadAll(); });
    }
    if (showAgain || current != shown) {
        showInPages(current);
    }
    fileManager_->offerEditsKeptAside();
    finishReadingWhenDone();
}

void MainWindow::readInBackground(LockEntry *lock, std::function<void(LockEntry &)> read) {
    reading_.insert(lock);
    showReadingState();
    const QPointer<MainWindow> window(this);
    lock->worker().post([window, lock, read = std::move(read)]() {
        read(*lock);
        QMetaObject::invokeMethod(
            window.data(),
            [window, lock]() {
                if (window != nullptr) {
                    window->lockRead(lock);
                }
            },
            Qt::QueuedConnection);
    });
}

void MainWindow::lockRead(LockEntry *lock) {
    if (isAnyLockInUse()) {
        // Not under a dialog or a wait that works on the tree's entries.
        const QPointer<MainWindow> window(this);
        runWhenNoLockInUse([window, lock]() {
            if (window != nullptr) {
                window->lockRead(lock);
            }
        });
        return;
    }
    reading_.remove(lock);
    // A lock on two links that told who it is only now, on one of them, keeps the entry it had.
    if (LockList::instance().isDuplicate(lock)) {
        if (showWhenRead_ == lock) {
            showWhenRead_ = nullptr;
        }
        if (const uint32_t handle = LockList::instance().releaseEntry(lock)) {
            closeInBackground({handle});
        }
    }
    showReadLocks();
    finishReadingWhenDone();
}

void MainWindow::finishReadingWhenDone() {
    showReadingState();
    if (isReadingLocks()) {
        return;
    }
    autoSelect_ = false;
    qApp->removeEventFilter(this);
    emit locksRead();
    if (std::exchange(changesWaiting_, false)) {
        const QString retried = std::exchange(retryWaiting_, QString());
        followDeviceChanges(retried.isEmpty() ? nullptr : LockList::instance().findByIdentityKey(retried));
    }
}

void MainWindow::showReadingState() {
    const bool reading = isReadingLocks();
    readingLabel_->setVisible(reading);
    noLocksLabel_->setVisible(!reading && LockList::instance().entries().empty());
    // A refresh now would tear down entries being read.
    ui_->pushButton_lock_refresh->setEnabled(!reading);
}

void MainWindow::showReadLocks() {
    QTreeWidget *tree = ui_->treeWidget_lock;
    QTreeWidgetItem *current = tree->currentItem();
    LockEntry *currentLock = lockOf(current);
    const QString currentGroup = current != nullptr && current->parent() == nullptr
                                     ? current->data(0, kPidRole).toString()
                                     : QString();
    {
        const QSignalBlocker blocker(tree);
        rebuildTree();
        QTreeWidgetItem *again = lockItemOf(currentLock);
        for (int i = 0; again == nullptr && current != nullptr && i < tree->topLevelItemCount(); ++i) {
            if (currentLock == nullptr &&
                tree->topLevelItem(i)->data(0, kPidRole).toString() == currentGroup) {
                again = tree->topLevelItem(i);
            }
        }
        tree->setCurrentItem(again);
    }
    if (showWhenRead_ != nullptr) {
        if (!reading_.contains(showWhenRead_)) {
            selectForTheUser(lockItemOf(std::exchange(showWhenRead_, nullptr)));
        }
        return;
    }
    if (autoSelect_ || tree->currentItem() == nullptr) {
        selectForTheUser(firstLockItem());
    }
}

void MainWindow::selectForTheUser(QTreeWidgetItem *item) {
    if (item == nullptr || item == ui_->treeWidget_lock->currentItem()) {
        return;
    }
    selectingForTheUser_ = true;
    ui_->treeWidget_lock->setCurrentItem(item);
    selectingForTheUser_ = false;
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
        showFailure(this, translate("加密锁插拔消息注册失败"));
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
        if (!reading_.contains(lock)) {
            addLockNode(lock);
        }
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
        showFailure(this, translate("语言设置保存失败！"));
        return;
    }
    const bool restartNow =
        askQuestion(this, translate("提示"), translate("语言设置成功！重启程序后生效！"),
                    translate("重启前请保存项目，现在重启？"), translate("现在"), translate("稍后"));
    if (restartNow && close()) {
        QProcess::startDetached(QCoreApplication::applicationFilePath(), QStringList());
    }
}

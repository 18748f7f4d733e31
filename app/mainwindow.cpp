#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "about_box.h"
#include "lock_reader.h"
#include "lock_tree.h"
#include "pages/dlgbasicinfo.h"
#include "pages/dlgfilemanager.h"
#include "pages/dlgpinsetting.h"
#include "pages/dlgverifypin.h"
#include "shell/dialog_runner.h"
#include "shell/language.h"
#include "shell/lock_work.h"
#include "shell/message_box.h"
#include "shell/scrolling_page.h"
#include "shell/text_table.h"
#include "shell/window_size.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QProcess>
#include <QScrollArea>
#include <QStatusBar>
#include <QTimer>
#include <QWindow>
#include <utility>

namespace {

constexpr const char *kVersion = "1.0.0.42968";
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

} // namespace

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent), ui_(std::make_unique<Ui::MainWindow>()) {
    ui_->setupUi(this);
    // The program's icon, for every window and dialog: a resource of this static library, there
    // only once initialised.
    Q_INIT_RESOURCE(resources);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/velkor-devtool.svg")));
    setWindowTitle(translate("Velkor开发商工具") + QLatin1Char('_') + QLatin1String(kVersion));
    ui_->splitter->setStretchFactor(1, 5);
    reader_ = new LockReader(this);
    tree_ = new LockTree(ui_->treeWidget_lock, *reader_, this);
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
    followReader();
    followTree();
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
    connect(about, &QAction::triggered, this, [this] { showAboutBox(this, tree_->currentLock()); });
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
    // Work still running reports to the reader: it ends first, after the tree that asks it what is
    // being read. Neither reports to the window while its widgets go.
    delete tree_;
    delete reader_;
    if (g_mainWindow == this) {
        g_mainWindow = nullptr;
    }
}

void MainWindow::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    if (!reader_->hasStarted() && windowHandle() != nullptr) {
        windowHandle()->installEventFilter(this);
    }
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    if (watched == windowHandle() && type == QEvent::Expose && windowHandle()->isExposed() &&
        !reader_->hasStarted()) {
        windowHandle()->removeEventFilter(this);
        // After the window has painted what this exposure asks for.
        QTimer::singleShot(0, this, [this]() {
            if (!reader_->hasStarted()) {
                refresh();
            }
        });
    }
    return QMainWindow::eventFilter(watched, event);
}

bool MainWindow::isReadingLocks() const {
    return reader_->isReading();
}

MainWindow *MainWindow::instance() {
    return g_mainWindow;
}

void MainWindow::showSelected(LockEntry *lock, QTreeWidgetItem *previous) {
    if (!fileManager_->settleUnsavedEdits()) {
        tree_->putBack(previous);
        return;
    }
    showInPages(lock);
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

void MainWindow::verifyDeveloperPin(LockEntry *lock) {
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
    tree_->showLock(lock);
}

void MainWindow::reAddLockNode(LockEntry *lock) {
    tree_->reAdd(lock);
}

void MainWindow::refresh() {
    clearPages();
    tree_->startOver();
    reader_->refresh();
}

void MainWindow::followReader() {
    connect(reader_, &LockReader::readingStarted, this, &MainWindow::showReadingState);
    connect(reader_, &LockReader::lockLettingGo, this, &MainWindow::letGo);
    connect(reader_, &LockReader::listFollowed, this, &MainWindow::followList);
    connect(reader_, &LockReader::lockRead, this, [this]() {
        tree_->showReadLocks();
        showReadingState();
    });
    connect(reader_, &LockReader::readingFinished, this, [this]() {
        showReadingState();
        tree_->stopFollowingFirstLock();
        emit locksRead();
    });
    if (reader_->watchDevices() != 0) {
        showFailure(this, translate("加密锁插拔消息注册失败"));
    }
}

void MainWindow::followTree() {
    connect(tree_, &LockTree::currentLockChanged, this, &MainWindow::showSelected);
    connect(tree_, &LockTree::verifyRequested, this, &MainWindow::verifyDeveloperPin);
    // A lock whose node tells it could not be opened or read is read again.
    connect(tree_, &LockTree::retryRequested, reader_,
            [this](LockEntry *lock) { reader_->followDeviceChanges(lock); });
}

void MainWindow::letGo(LockEntry *lock, LockList::Change change) {
    tree_->forget(lock);
    if (lock == basicInfo_->lock()) {
        fileManager_->keepUnsavedEditsAside();
        clearPages();
        pagesLetGo_ = true;
        shownLetGo_ = change == LockList::Change::Leaving ? nullptr : lock;
    }
}

void MainWindow::followList() {
    const bool showAgain = std::exchange(pagesLetGo_, false);
    LockEntry *shown = showAgain ? std::exchange(shownLetGo_, nullptr) : basicInfo_->lock();
    LockEntry *current = tree_->followList(shown);
    if (showAgain || current != shown) {
        showInPages(current);
    }
    fileManager_->offerEditsKeptAside();
    showReadingState();
}

void MainWindow::showReadingState() {
    const bool reading = reader_->isReading();
    readingLabel_->setVisible(reading);
    noLocksLabel_->setVisible(!reading && LockList::instance().entries().empty());
    // A refresh now would tear down entries being read.
    ui_->pushButton_lock_refresh->setEnabled(!reading);
}

void MainWindow::offerSiblingTool(QAction *action, const char *fileName) {
    const QString path = siblingToolPath(fileName);
    const QFileInfo program(path);
    const bool installed = program.isFile() && program.isExecutable();
    action->setEnabled(installed);
    action->setToolTip(installed ? QString() : translate("未安装：找不到%1").arg(path));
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

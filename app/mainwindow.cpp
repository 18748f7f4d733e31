#include "mainwindow.h"
#include "ui_mainwindow.h"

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
#include "wrapper/lock_list.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>

namespace {

constexpr const char *kVersion = "1.0.0.42968";
// A group item keeps its PID, in decimal, under this role; a lock item its entry under UserRole.
constexpr int kPidRole = Qt::UserRole + 10;

MainWindow *g_mainWindow = nullptr;

// Sibling tools are separate programs installed beside ours; whether they start is their concern.
void startSiblingTool(const char *fileName) {
    QProcess::startDetached(
        QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(fileName), QStringList());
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
    connect(basicInfo_, &DlgBasicInfo::lockReloaded, this, &MainWindow::reAddLockNode);
    connect(pinSetting, &DlgPINSetting::lockStateChanged, this, &MainWindow::updateLockNode);
    connect(fileManager_, &DlgFileManager::freeCapacityChanged, this, &MainWindow::refreshFreeCapacity);
    const char *const tabTexts[] = {"基本信息", "文件管理", "PIN管理"};
    for (size_t i = 0; i < pages_.size(); ++i) {
        ui_->tabWidget_main->addTab(pages_[i], translate(tabTexts[i]));
    }

    // The form's sample groups go with the first refresh.
    refresh();
    showRunningLanguage();
    watchDevices();
}

MainWindow::~MainWindow() {
    if (g_mainWindow == this) {
        g_mainWindow = nullptr;
    }
}

MainWindow *MainWindow::instance() {
    return g_mainWindow;
}

void MainWindow::on_treeWidget_lock_currentItemChanged(QTreeWidgetItem *current, QTreeWidgetItem *) {
    clearPages();
    if (LockEntry *lock = lockOf(current)) {
        for (LockPage *page : pages_) {
            page->setLock(lock);
        }
    }
}

void MainWindow::ReceiveMessage(QString) {
    showNormal();
}

void MainWindow::on_pushButton_lock_refresh_clicked() {
    refresh();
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
    const BusyCursor busy;
    lock->reloadDeveloperPinVerified();
    lock->reloadUserPinVerified();
    updateLockNode(lock);
    basicInfo_->refreshPinStates();
    // Listing needs a verified PIN: the files may show only now.
    fileManager_->reloadFileList(lock);
}

void MainWindow::refreshFreeCapacity() {
    basicInfo_->refreshFreeCapacity();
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
        ui_->treeWidget_lock->setItemWidget(item, 0, node);
    }
    const BusyCursor busy;
    node->showLock(lock);
}

void MainWindow::reAddLockNode(LockEntry *lock) {
    addLockNode(lock);
    if (QTreeWidgetItem *item = lockItemOf(lock)) {
        ui_->treeWidget_lock->setCurrentItem(item);
    }
}

void MainWindow::refresh() {
    const BusyCursor busy;
    clearPages();
    LockList &locks = LockList::instance();
    locks.clear();
    locks.build();
    rebuildTree();
    ui_->treeWidget_lock->setCurrentItem(firstLockItem());
}

void MainWindow::followDeviceChanges() {
    const BusyCursor busy;
    // By serial number: the entry itself may be gone after the refresh.
    const LockEntry *selected = lockOf(ui_->treeWidget_lock->currentItem());
    const QString selectedSerialNumber = selected != nullptr ? selected->serialNumber() : QString();
    // Nothing may show an entry that the refresh destroys.
    clearPages();
    LockList &locks = LockList::instance();
    locks.refresh();
    rebuildTree();
    QTreeWidgetItem *current = lockItemOf(locks.findBySerialNumber(selectedSerialNumber));
    ui_->treeWidget_lock->setCurrentItem(current != nullptr ? current : firstLockItem());
}

void MainWindow::watchDevices() {
    connect(deviceWatch_, &DeviceWatch::locksChanged, this, [this]() {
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
    QTreeWidgetItem *group = groupOf(lock->pid());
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

QTreeWidgetItem *MainWindow::groupOf(uint32_t pid) {
    const QString pidText = QString::number(pid);
    QTreeWidget *tree = ui_->treeWidget_lock;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (tree->topLevelItem(i)->data(0, kPidRole).toString() == pidText) {
            return tree->topLevelItem(i);
        }
    }
    auto *group = new QTreeWidgetItem(tree, {QStringLiteral("PID: %1").arg(pidText)});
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

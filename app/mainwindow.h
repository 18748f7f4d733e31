#ifndef VELKOR_MAINWINDOW_H
#define VELKOR_MAINWINDOW_H

#include <QMainWindow>
#include <array>
#include <memory>

class DeviceWatch;
class DlgBasicInfo;
class DlgFileManager;
class LockEntry;
class LockPage;
class QTreeWidgetItem;

namespace Ui {
class MainWindow;
}

// The program's only top-level window: the attached locks grouped by PID on the left, the pages
// acting on the selected lock in tabs on the right, the sibling tools and the language in the
// menu. The tree follows locks as they arrive and leave.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // The window of this process while it exists, null otherwise.
    static MainWindow *instance();

    // Shows the lock's current state in its node.
    void updateLockNode(LockEntry *lock);
    // Adds the lock's node again, in the group of its PID now, and makes it current.
    void reAddLockNode(LockEntry *lock);
    // Shows the selected lock's free capacity again on the basic information page, after files
    // were created, deleted or written.
    void refreshFreeCapacity();

private slots:
    void on_treeWidget_lock_currentItemChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous);

public slots:
    // Brings the window back from minimised; the message itself carries nothing we use.
    void ReceiveMessage(QString szMsg);

private slots:
    void on_pushButton_lock_refresh_clicked();
    void on_actionOpen_Encryption_Tool_triggered();
    void on_actionExit_triggered();
    void on_actionOpen_Batch_Tool_triggered();
    void on_actionMake_K2U_triggered();
    void on_actionchinese_simpilified_triggered();
    void on_actionenglish_triggered();
    void OnTreeNodeVerifyDevpPIN();

private:
    void refresh();
    void followDeviceChanges();
    void watchDevices();
    void rebuildTree();
    void addLockNode(LockEntry *lock);
    QTreeWidgetItem *groupOf(uint32_t pid);
    QTreeWidgetItem *lockItemOf(const LockEntry *lock) const;
    QTreeWidgetItem *firstLockItem() const;
    void clearPages();
    // The check marks show the language in effect, which changes only with a restart.
    void showRunningLanguage();
    void switchLanguage(int language);

    std::unique_ptr<Ui::MainWindow> ui_;
    // In tab order: basic information, file management, PIN management.
    std::array<LockPage *, 3> pages_{};
    DlgBasicInfo *basicInfo_ = nullptr;
    DlgFileManager *fileManager_ = nullptr;
    DeviceWatch *deviceWatch_;
};

#endif

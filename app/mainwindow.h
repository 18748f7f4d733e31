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
class QAction;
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
    // The lock's PIN states were read again and changed: its node shows them, and its files are
    // listed again, since a verified PIN decides what the lock lists.
    void followPinStates(LockEntry *lock);

protected:
    // Unsaved edits on the file page are settled first; the window stays open if the user says so.
    void closeEvent(QCloseEvent *event) override;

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
    // Reads a lock again whose node tells it could not be opened or read.
    void OnTreeNodeRetry();

private:
    void addHelpMenu();
    void refresh();
    // Brings the list and the tree in line with the attached locks. Entries the pages show stay
    // shown as they are, unsaved edits included, unless their lock left or is read anew. After a
    // removal, locks that left and came back (while a dialog held the list) are opened anew; a
    // retried entry is read again.
    void followDeviceChanges(LockEntry *retried = nullptr);
    void showInPages(LockEntry *lock);
    // A sibling tool's action starts it when it is installed beside the program; else it is
    // disabled and says so.
    void offerSiblingTool(QAction *action, const char *fileName);
    void watchDevices();
    void rebuildTree();
    void addLockNode(LockEntry *lock);
    QTreeWidgetItem *groupOf(const LockEntry &lock);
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
    // A lock left since the list last followed the attached locks.
    bool lockLeftSinceFollowed_ = false;
};

#endif

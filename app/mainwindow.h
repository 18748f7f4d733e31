#ifndef VELKOR_MAINWINDOW_H
#define VELKOR_MAINWINDOW_H

#include <QMainWindow>
#include <QSet>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class DeviceWatch;
class DlgBasicInfo;
class DlgFileManager;
class LockEntry;
class LockPage;
class LockWorker;
class QAction;
class QLabel;
class QTreeWidgetItem;

namespace Ui {
class MainWindow;
}

// The program's only top-level window: the attached locks grouped by PID on the left, the pages
// acting on the selected lock in tabs on the right, the sibling tools and the language in the
// menu. The tree follows locks as they arrive and leave.
//
// The window never waits for the locks to be found and read: that runs on worker threads (the
// enumeration on one of the window's own, each lock's reading on its lock's worker), and each
// lock's node appears once its lock has been read, in the place the list's order gives it.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // The window of this process while it exists, null otherwise.
    static MainWindow *instance();

    // Whether locks are still being found or read, or not yet (the window has not shown itself):
    // not every lock has its node yet.
    bool isReadingLocks() const;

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
    // The lock was replugged under a dialog and opened anew there: what it shows is read again.
    void followReopenedLock(LockEntry *lock);

signals:
    // Every lock found has been read and has its node.
    void locksRead();

protected:
    // The first exposure of the window starts reading the locks; while the selection follows the
    // first lock, the user's first click or key ends that.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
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
    struct Enumerated;
    // Ctrl+Q quits, F5 refreshes the list of locks.
    void addKeyboardShortcuts();
    void addHelpMenu();
    void addReadingState();
    // Forgets every lock and reads them all again.
    void refresh();
    // Brings the list and the tree in line with the attached locks. Entries the pages show stay
    // shown as they are, unsaved edits included, unless their lock left or is read anew. After a
    // removal, locks that left and came back (while a dialog held the list) are opened anew; a
    // retried entry is read again. While locks are being read, it waits until they are.
    void followDeviceChanges(LockEntry *retried = nullptr);
    // Closes the handles on the window's worker, where a lock that does not answer holds up nothing.
    void closeInBackground(std::vector<uint32_t> handles);
    // Enumerates the locks on the window's worker; the result is followed on the window's thread.
    void enumerate(const QString &retriedKey);
    void followEnumerated(const Enumerated &found, const QString &retriedKey);
    // Runs `read` on the lock's worker; the lock's node appears once it is done.
    void readInBackground(LockEntry *lock, std::function<void(LockEntry &)> read);
    void lockRead(LockEntry *lock);
    void finishReadingWhenDone();
    void showReadingState();
    // Puts the nodes of the locks read so far in the tree, the selection kept.
    void showReadLocks();
    // The item becomes current as if the user had not chosen: the selection may follow the first
    // lock still.
    void selectForTheUser(QTreeWidgetItem *item);
    void showInPages(LockEntry *lock);
    // A sibling tool's action starts it when it is installed beside the program; else it is
    // disabled and says so.
    void offerSiblingTool(QAction *action, const char *fileName);
    void watchDevices();
    void rebuildTree();
    // Nodes on the selection's highlight draw in its colours.
    void showHighlightInNodes();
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
    QLabel *readingLabel_ = nullptr;
    // How to get a lock, while none is attached.
    QLabel *noLocksLabel_ = nullptr;
    // Finds the attached locks, off the window's thread.
    std::unique_ptr<LockWorker> listWorker_;
    // A lock left since the list last followed the attached locks.
    bool lockLeftSinceFollowed_ = false;
    // Set once the window has shown itself and the locks are read.
    bool readingStarted_ = false;
    bool enumerating_ = false;
    // Entries of the list being read: they have no node until they are.
    QSet<LockEntry *> reading_;
    // A device change or retry came while locks were being read: followed once they are.
    bool changesWaiting_ = false;
    QString retryWaiting_;
    // Until the user picks an item or works in the window, the first lock of the first group is
    // selected as nodes appear.
    bool autoSelect_ = false;
    bool selectingForTheUser_ = false;
    // The lock shown when it was read anew: shown again once it is.
    LockEntry *showWhenRead_ = nullptr;
};

#endif

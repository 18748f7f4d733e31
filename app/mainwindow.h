#ifndef VELKOR_MAINWINDOW_H
#define VELKOR_MAINWINDOW_H

#include "wrapper/lock_list.h"

#include <QMainWindow>
#include <QString>
#include <array>
#include <memory>

class DlgBasicInfo;
class DlgFileManager;
class LockEntry;
class LockPage;
class LockReader;
class LockTree;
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
// The window never waits for the locks to be found and read: its LockReader does that on worker
// threads, and each lock's node appears in its LockTree once its lock has been read, in the place
// the list's order gives it. The window shows what they report in its pages.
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
    // The first exposure of the window starts reading the locks.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // Unsaved edits on the file page are settled first; the window stays open if the user says so.
    void closeEvent(QCloseEvent *event) override;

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

private:
    // Ctrl+Q quits, F5 refreshes the list of locks.
    void addKeyboardShortcuts();
    void addHelpMenu();
    void addReadingState();
    // Forgets every lock and reads them all again.
    void refresh();
    void followReader();
    void followTree();
    // The reader lets go of the entry: the pages stop showing it, unsaved edits of its file kept
    // aside, to be offered once the window is in order again.
    void letGo(LockEntry *lock, LockList::Change change);
    // The list followed the attached locks: the tree shows them and the pages what it selects.
    void followList();
    void showReadingState();
    void showSelected(LockEntry *lock, QTreeWidgetItem *previous);
    void verifyDeveloperPin(LockEntry *lock);
    void showInPages(LockEntry *lock);
    // A sibling tool's action starts it when it is installed beside the program; else it is
    // disabled and says so.
    void offerSiblingTool(QAction *action, const char *fileName);
    void clearPages();
    // The check marks show the language in effect, which changes only with a restart.
    void showRunningLanguage();
    void switchLanguage(int language);

    std::unique_ptr<Ui::MainWindow> ui_;
    // In tab order: basic information, file management, PIN management.
    std::array<LockPage *, 3> pages_{};
    DlgBasicInfo *basicInfo_ = nullptr;
    DlgFileManager *fileManager_ = nullptr;
    LockReader *reader_;
    LockTree *tree_;
    QLabel *readingLabel_ = nullptr;
    // How to get a lock, while none is attached.
    QLabel *noLocksLabel_ = nullptr;
    // The shown lock was let go of while the list followed the attached locks: the pages show
    // what is current once it has, and this lock, unless it left.
    bool pagesLetGo_ = false;
    LockEntry *shownLetGo_ = nullptr;
};

#endif

// The main window on simulated locks for the page tests: message boxes, dialogs and file dialogs
// answered through the program's hooks, and what each lock received read from its transcript.
#ifndef VELKOR_TESTS_PAGES_BASIC_PAGE_FIXTURE_H
#define VELKOR_TESTS_PAGES_BASIC_PAGE_FIXTURE_H

#include "app/mainwindow.h"
#include "shell/message_box.h"
#include "test_locks.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

class LockEntry;
class QTreeWidget;
class QTreeWidgetItem;

// A command the lock's resident program received: its opcode and payload in hex, secrets masked.
struct LockCommand {
    int opcode;
    QString payload;
};

class PageFixture {
public:
    // Settings and status texts of the test program; false when the locks cannot be simulated.
    bool start();
    // Opens the window on the locks added so far, with every message box recorded and answered,
    // and waits until every lock has been read.
    void openWindow();
    // Follows what waited for the event loop, then waits until the window has read every lock it
    // found; false when it never does.
    bool waitForLocksRead() const;
    // Closes the window, drops the hooks and removes every lock.
    bool finish();

    TestLocks &locks() { return locks_; }
    MainWindow *window() const { return window_.get(); }
    template <typename Page> Page *page() const { return window_->findChild<Page *>(); }
    QTreeWidget *tree() const;
    LockEntry *entry(const std::string &name) const;
    QTreeWidgetItem *lockItem(const std::string &name) const;
    // The status text in the tree node of the lock.
    QString nodeStatus(const std::string &name) const;
    LockEntry *selectedLock() const;

    // Boxes shown so far; each is answered with `boxAnswer` (an index into its buttons).
    std::vector<MessageBoxRequest> boxes;
    int boxAnswer = 0;
    QStringList boxTexts() const;
    // Whether a box ever appeared under the wait cursor, which would hide that the work is done.
    bool boxUnderWaitCursor = false;

    // Commands the lock received since the last call.
    std::vector<LockCommand> takeCommands(const std::string &name);
    static QStringList payloadsOf(const std::vector<LockCommand> &commands, int opcode);
    // The lock's developer or user PIN as it holds it now.
    std::string pinOf(const std::string &name, bool developer) const;

    // The failure line as the Chinese interface shows it.
    static QString failureText(const QString &operation, uint32_t code, const char *statusName);

private:
    TestLocks locks_;
    std::unique_ptr<MainWindow> window_;
};

// Whether the text holds Chinese characters or full-width punctuation.
bool hasChinese(const QString &text);

#endif

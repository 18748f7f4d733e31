/*
 * Drives the program's main window over simulated locks for the page tests. start sets the
 * application names and loads the Chinese status texts; openWindow installs a message-box hook
 * that records each request and answers it with boxAnswer, then shows the window and waits for the
 * lock reading to end; finish undoes all of this and removes the locks. Tree lookups find a lock's
 * node by matching the LockEntry pointer stored under Qt::UserRole with the entry LockList finds
 * by the lock's serial number. takeCommands and pinOf read the simulator's files in the directory
 * named by VELKOR_SIM_DIR.
 */
#include "page_fixture.h"

#include "shell/dialog_runner.h"
#include "shell/file_dialog.h"
#include "shell/status_texts.h"
#include "sim/sim_admin.h"
#include "wrapper/lock_list.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTest>
#include <QTreeWidget>

namespace {

// Reading a lock takes a few hundred milliseconds at most; far more means it never ends.
constexpr int kReadingTimeoutMs = 20000;

// The simulator directory is read from the VELKOR_SIM_DIR environment variable on every call.
vksim::SimDir simDir() {
    return vksim::SimDir(qgetenv("VELKOR_SIM_DIR").toStdString());
}

} // namespace

bool PageFixture::start() {
    QCoreApplication::setOrganizationName(QStringLiteral("Velkor"));
    QCoreApplication::setApplicationName(QStringLiteral("velkor-devtool"));
    // Succeeds only when the locks report ready and loadStatusTexts returns 0; failureText and the
    // tests' Chinese message checks rely on these texts being loaded.
    return locks_.isReady() && StatusTexts::instance().loadStatusTexts(VELKOR_ERRORCODE_XML, "zh-cn") == 0;
}

void PageFixture::openWindow() {
    // The hook is set before the window exists, so boxes shown while the window reads its locks
    // are recorded too; the wait-cursor flag only ever turns true and stays so until finish.
    setMessageBoxHook([this](const MessageBoxRequest &request) {
        boxes.push_back(request);
        boxUnderWaitCursor = boxUnderWaitCursor || QApplication::overrideCursor() != nullptr;
        return boxAnswer;
    });
    window_ = std::make_unique<MainWindow>();
    window_->show();
    waitForLocksRead();
}

bool PageFixture::waitForLocksRead() const {
    // A device change that waited for a dialog or a wait is followed from the event loop.
    QCoreApplication::processEvents();
    // qWaitFor keeps processing events while polling the predicate and gives false once
    // kReadingTimeoutMs pass with reading still going.
    return QTest::qWaitFor([this]() { return !window_->isReadingLocks(); }, kReadingTimeoutMs);
}

bool PageFixture::finish() {
    // The window is destroyed before the hooks are dropped, and the recorded boxes, answer and
    // flag are reset so the next test starts from zero; the result is whether every lock was
    // removed.
    window_.reset();
    setMessageBoxHook(nullptr);
    setDialogHook(nullptr);
    setFileDialogHook(nullptr);
    boxes.clear();
    boxAnswer = 0;
    boxUnderWaitCursor = false;
    return locks_.removeAll();
}

QTreeWidget *PageFixture::tree() const {
    return window_->findChild<QTreeWidget *>(QStringLiteral("treeWidget_lock"));
}

LockEntry *PageFixture::entry(const std::string &name) const {
    // The name maps to the serial number the simulated lock was added with, and LockList maps that
    // number to its entry, or to null when none matches.
    return LockList::instance().findBySerialNumber(locks_.serialNumber(name));
}

QTreeWidgetItem *PageFixture::lockItem(const std::string &name) const {
    const LockEntry *lock = entry(name);
    // Only second-level items are searched: top-level items are groups and each lock is a child
    // holding its LockEntry pointer in column 0. A null entry skips the loop and gives null.
    for (int i = 0; lock != nullptr && i < tree()->topLevelItemCount(); ++i) {
        QTreeWidgetItem *group = tree()->topLevelItem(i);
        for (int j = 0; j < group->childCount(); ++j) {
            if (group->child(j)->data(0, Qt::UserRole).value<LockEntry *>() == lock) {
                return group->child(j);
            }
        }
    }
    return nullptr;
}

QString PageFixture::nodeStatus(const std::string &name) const {
    QTreeWidgetItem *item = lockItem(name);
    // The status label sits in the widget set on column 0 of the lock's node; a lock without a
    // node gives an empty QString.
    return item != nullptr
               ? tree()->itemWidget(item, 0)->findChild<QLabel *>(QStringLiteral("lab_status"))->text()
               : QString();
}

LockEntry *PageFixture::selectedLock() const {
    QTreeWidgetItem *current = tree()->currentItem();
    // A group item carries no LockEntry, so selecting one also gives null.
    return current != nullptr ? current->data(0, Qt::UserRole).value<LockEntry *>() : nullptr;
}

QStringList PageFixture::boxTexts() const {
    QStringList texts;
    for (const MessageBoxRequest &box : boxes) {
        texts.append(box.text);
    }
    return texts;
}

std::vector<LockCommand> PageFixture::takeCommands(const std::string &name) {
    std::string transcript;
    // Transcript errors are only warned about, so a failed read leaves the transcript empty and
    // yields no commands.
    const vksim::AdminError error = vksim::read_transcript(simDir(), name, true, transcript);
    if (!error.empty()) {
        qWarning("transcript %s: %s", name.c_str(), error.c_str());
    }
    std::vector<LockCommand> commands;
    for (const QByteArray &line : QByteArray::fromStdString(transcript).split('\n')) {
        // A blank or malformed line, such as the one after the final newline, gives an empty
        // object and is skipped by the opcode check.
        const QJsonObject command = QJsonDocument::fromJson(line).object();
        if (command.contains(QStringLiteral("opcode"))) {
            // The opcode text is parsed as hex, so "22" becomes 0x22, i.e. 34.
            commands.push_back({command.value(QStringLiteral("opcode")).toString().toInt(nullptr, 16),
                                command.value(QStringLiteral("payload")).toString()});
        }
    }
    return commands;
}

// Keeps matching payloads in transcript order; an opcode that never occurs gives an empty list.
QStringList PageFixture::payloadsOf(const std::vector<LockCommand> &commands, int opcode) {
    QStringList payloads;
    for (const LockCommand &command : commands) {
        if (command.opcode == opcode) {
            payloads.append(command.payload);
        }
    }
    return payloads;
}

std::string PageFixture::pinOf(const std::string &name, bool developer) const {
    vksim::LockState state;
    bool plugged = false;
    // Reads the lock's current state from the simulator; any read error returns an empty string
    // instead of a PIN.
    if (!vksim::read_lock(simDir(), name, state, plugged).empty()) {
        return std::string();
    }
    return developer ? state.pins.developer.value : state.pins.user.value;
}

QString PageFixture::failureText(const QString &operation, uint32_t code, const char *statusName) {
    // The code is printed as eight lowercase hex digits with zero padding, e.g. 0x0200A006 becomes
    // 0x0200a006, followed by the status text looked up by name in the loaded language.
    return operation + QStringLiteral("错误码: 0x%1(%2)！")
                           .arg(code, 8, 16, QLatin1Char('0'))
                           .arg(QString::fromStdString(StatusTexts::instance().errorTextByName(statusName)));
}

bool hasChinese(const QString &text) {
    for (const QChar c : text) {
        // The first range spans CJK punctuation through the unified ideographs, the second the
        // full-width forms; one such character is enough.
        if ((c.unicode() >= 0x3000 && c.unicode() <= 0x9FFF) ||
            (c.unicode() >= 0xFF00 && c.unicode() <= 0xFFEF)) {
            return true;
        }
    }
    return false;
}

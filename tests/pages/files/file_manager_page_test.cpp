// The file manager page on a simulated lock, driven through its own widgets: listing, details,
// creating, importing, deleting, editing, saving, importing and exporting contents, and what the
// lock receives meanwhile.
#include "file_lock.h"
#include "pages/dlgfilemanager.h"
#include "pages/keys/dlgfiledataalghtest.h"
#include "shell/dialog_runner.h"
#include "shell/failure_line.h"
#include "shell/file_dialog.h"
#include "shell/language.h"
#include "shell/message_box.h"
#include "shell/status_texts.h"
#include "shell/translations.h"
#include "widgets/qhexedit.h"
#include "wrapper/lock_texts.h"

#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest>

namespace {

// Ends in a zero, a one and an 0xff byte, so bytes that are not text must survive the round trip;
// QByteArrayLiteral keeps them.
const QByteArray kData = QByteArrayLiteral("contents of a data file\x00\x01\xff");
const QByteArray kAesKey = QByteArray(16, '\x5a');

QStringList rowTexts(const QListWidget *list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) {
        texts << list->item(i)->text();
    }
    return texts;
}

// Names in the entry's cache order, for comparing with the list's row order.
QStringList cachedNames(const LockEntry *lock) {
    QStringList names;
    for (const LockFileEntry &file : lock->files()) {
        names << file.name;
    }
    return names;
}

} // namespace

// Each test runs on a freshly started lock and a new page made in init, and cleanup tears both
// down.
class FileManagerPageTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void formShowsItsSamplesUntilALockComes();
    void aLockListsItsFilesAndShowsTheFirst();
    void keyFilesAreNeverRead();
    void currentEntryIsFoundByExactName();
    void refreshReportsAndFollowsTheLock();
    void reloadActsOnlyOnThePagesLock();
    void newDataFileGoesOnTopOfTheListAndAtTheEndOfTheCache();
    void newDataFileRefusedByTheLockIsReported();
    void lockThatDoesNotOpenReportsTheOpen();
    void importedKeyFileGoesOnTopOfBoth();
    void keyFileNamesAreCheckedBeforeAnythingIsSent_data();
    void keyFileNamesAreCheckedBeforeAnythingIsSent();
    void failedKeyImportLeavesTheLockAsItWas();
    void deleteRemovesTheFileAndShowsTheNext();
    void keyTestNeedsALockAndAFile();
    void contentsCanBeLookedAtWithoutEditing();
    void editedContentsAreSaved();
    void savingAnEmptyViewIsRefused();
    void partlyWrittenSaveSaysSo();
    void emptyDataFileShowsAnEmptyViewSilently();
    void importedDataReplacesTheViewUntilSaved();
    void exportWritesTheViewRaw();
    void failedReadSaysSoAndLeavesNothingToExport();
    void cancelledReadSaysSoAndLeavesNothingToExport();
    void unsavedEditsAreNeverDroppedSilently();
    void largeFilesMoveInWholePieces();
    void englishInterface();

private:
    QListWidget *list() const { return page_->findChild<QListWidget *>(QStringLiteral("listWidget_file")); }
    QHexEdit *view() const { return page_->findChild<QHexEdit *>(); }
    // A missing widget aborts the whole run with its name instead of failing later on a null
    // pointer.
    template <typename Widget = QWidget> Widget *child(const char *name) const {
        Widget *widget = page_->findChild<Widget *>(QLatin1String(name));
        if (widget == nullptr) {
            qFatal("no %s on the page", name);
        }
        return widget;
    }
    QString label(const char *name) const { return child<QLabel>(name)->text(); }
    void click(const char *button) { child<QPushButton>(button)->click(); }
    QStringList boxTexts() const;
    // The path the next file dialog answers; empty cancels it.
    void answerFileDialogWith(const QString &path);
    QString diskFile(const QString &name, const QByteArray &contents);
    void showLock();
    // The new file dialog will be answered with these values and OK.
    void answerNewFileDialog(const QString &name, const QString &size, bool readWrite);
    // The exact box text expected when an operation fails with this code, as failureLine builds
    // it.
    static QString failure(const char *operation, uint32_t code);

    FileLock lock_;
    QTemporaryDir disk_;
    std::unique_ptr<DlgFileManager> page_;
    // Every message box the page asked for, in order; the hook shows none of them.
    std::vector<MessageBoxRequest> boxes_;
    // Index of the button every box answers with: 0 is the first button, such as Save or the
    // delete confirmation.
    int boxAnswer_ = 0;
    std::vector<FileDialogRequest> fileDialogs_;
    // Path every file dialog answers with until it is changed; an empty path cancels the dialog.
    QString nextPath_;
};

void FileManagerPageTest::initTestCase() {
    QCoreApplication::setOrganizationName(QStringLiteral("Velkor"));
    QCoreApplication::setApplicationName(QStringLiteral("velkor-devtool"));
    // Status texts load in zh-cn, so the expected box texts below are the Chinese ones.
    QCOMPARE(StatusTexts::instance().loadStatusTexts(VELKOR_ERRORCODE_XML, "zh-cn"), 0);
    QVERIFY(disk_.isValid());
    // Names are counted in UTF-8 unless a case says otherwise.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
}

void FileManagerPageTest::init() {
    // The lock starts, and the hooks go in, before the page exists, so nothing the page does
    // reaches a real box or dialog.
    QVERIFY(lock_.start());
    boxes_.clear();
    boxAnswer_ = 0;
    fileDialogs_.clear();
    setMessageBoxHook([this](const MessageBoxRequest &request) {
        boxes_.push_back(request);
        // A box under the wait cursor would hide that the work is done.
        if (QApplication::overrideCursor() != nullptr) {
            // Marked in the recorded text, so a box shown while the wait cursor is still set fails
            // every text comparison.
            boxes_.back().text += QStringLiteral(" (under the wait cursor)");
        }
        return boxAnswer_;
    });
    setFileDialogHook([this](const FileDialogRequest &request) {
        fileDialogs_.push_back(request);
        return nextPath_;
    });
    page_ = std::make_unique<DlgFileManager>();
}

void FileManagerPageTest::cleanup() {
    // The page goes first, so it no longer points at the lock entry when finish frees the list;
    // the dialog hook is dropped because some tests leave one installed.
    page_.reset();
    setMessageBoxHook(nullptr);
    setFileDialogHook(nullptr);
    setDialogHook(nullptr);
    QVERIFY(lock_.finish());
}

QStringList FileManagerPageTest::boxTexts() const {
    QStringList texts;
    for (const MessageBoxRequest &box : boxes_) {
        texts << box.text;
    }
    return texts;
}

void FileManagerPageTest::answerFileDialogWith(const QString &path) {
    nextPath_ = path;
}

// Writes into the temporary directory and returns the full path; a short write aborts the run.
QString FileManagerPageTest::diskFile(const QString &name, const QByteArray &contents) {
    const QString path = disk_.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size()) {
        qFatal("cannot write %s", qPrintable(path));
    }
    return path;
}

void FileManagerPageTest::showLock() {
    // Refills the entry's cached file list from the lock, clears what the page showed, hands it
    // the lock and drains the transcript, so a later takeCommands sees only what came after the
    // first file was shown.
    QCOMPARE(lock_.entry()->reloadFiles(), 0u);
    page_->clear();
    page_->setLock(lock_.entry());
    lock_.takeCommands();
}

void FileManagerPageTest::answerNewFileDialog(const QString &name, const QString &size, bool readWrite) {
    // The hook stays installed for every later dialog until it is replaced or cleanup runs, and it
    // returns the dialog's own result after OK.
    setDialogHook([=](QDialog &dialog) {
        dialog.findChild<QLineEdit *>(QStringLiteral("lineEdit_name"))->setText(name);
        dialog.findChild<QLineEdit *>(QStringLiteral("lineEdit_size"))->setText(size);
        dialog
            .findChild<QRadioButton *>(readWrite ? QStringLiteral("radioButton_readwrite")
                                                 : QStringLiteral("radioButton_readonly"))
            ->setChecked(true);
        dialog.findChild<QPushButton *>(QStringLiteral("pushButton_ok"))->click();
        return dialog.result();
    });
}

QString FileManagerPageTest::failure(const char *operation, uint32_t code) {
    return failureLine(operation, code);
}

void FileManagerPageTest::formShowsItsSamplesUntilALockComes() {
    // With no lock the page shows its built-in sample rows and placeholder bytes, none of them a
    // file's.
    QCOMPARE(rowTexts(list()), QStringList({"demo1.dat", "aes128.qms", "ecc256.qmp", "ecc256.qmv", "hmac.qmh",
                                            "rsa1024.qmp", "rsa1024.qmv"}));
    QCOMPARE(list()->currentRow(), -1);
    QCOMPARE(list()->maximumWidth(), 150);
    QCOMPARE(child<QPushButton>("pushButton_file_edit")->text(), QStringLiteral(" 编辑"));
    QVERIFY(!child<QRadioButton>("radioButton_readonly")->isEnabled());
    QVERIFY(!child<QRadioButton>("radioButton_readwrite")->isEnabled());
    QCOMPARE(view()->data(), QByteArray("0123456789abcdefghigklmnopqstuvwxyz"));
    QCOMPARE(view()->addressWidth(), 8);
    QVERIFY(view()->addressArea() && view()->asciiArea() && view()->highlighting());
    QCOMPARE(view()->parentWidget(), child("widget_file_content"));

    // Without a lock no button that needs one can be pressed, nor one for contents the view
    // does not hold: the placeholder is no file's.
    const char *const buttons[] = {
        "pushButton_file_refresh", "pushButton_file_new",         "pushButton_file_import",
        "pushButton_file_delete",  "pushButton_file_test",        "pushButton_file_edit",
        "pushButton_file_save",    "pushButton_file_data_import", "pushButton_file_data_export"};
    const auto enabledButtons = [&buttons, this]() {
        QStringList enabled;
        for (const char *button : buttons) {
            if (child(button)->isEnabled()) {
                enabled << QLatin1String(button);
            }
        }
        return enabled;
    };
    QCOMPARE(enabledButtons(), QStringList());
    page_->clear();
    QVERIFY(list()->count() == 0);
    for (const char *name :
         {"label_file_name", "label_file_type", "label_file_size", "label_file_modify_time"}) {
        QCOMPARE(label(name), QStringLiteral("- - - - - -"));
    }
    QVERIFY(view()->data().isEmpty());
    QCOMPARE(enabledButtons(), QStringList());
    // click() does nothing on a disabled button, so no box, dialog or command may follow.
    for (const char *button : buttons) {
        click(button);
    }
    QVERIFY(boxes_.empty());
    QVERIFY(fileDialogs_.empty());
    QVERIFY(lock_.takeCommands().empty());

    // A lock: what acts on it can be pressed; what acts on a file's contents once they show.
    showLock();
    // The lock holds no file, so nothing shows, and edit, save and both data buttons stay off.
    QCOMPARE(enabledButtons(),
             (QStringList{"pushButton_file_refresh", "pushButton_file_new", "pushButton_file_import",
                          "pushButton_file_delete", "pushButton_file_test"}));
}

void FileManagerPageTest::aLockListsItsFilesAndShowsTheFirst() {
    QVERIFY(lock_.addFile("demo1.dat", VK_FILE_DATA, VK_ACCESS_READ_WRITE, kData));
    QVERIFY(lock_.addFile("aes128.qms", VK_FILE_KEY, VK_ACCESS_NONE, kAesKey));
    QVERIFY(lock_.addFile("ro.dat", VK_FILE_DATA, VK_ACCESS_READ_ONLY, "ro"));
    QCOMPARE(lock_.entry()->reloadFiles(), 0u);
    // Drains the reload's commands so that only what setLock sends is counted.
    lock_.takeCommands();

    // The cached list is shown as it is: nothing but the first file's contents is asked for.
    page_->setLock(lock_.entry());
    QCOMPARE(rowTexts(list()), QStringList({"demo1.dat", "aes128.qms", "ro.dat"}));
    const std::vector<HeardCommand> commands = lock_.takeCommands();
    QCOMPARE(commands.size(), size_t(1));
    // A single read, for demo1.dat only; keyFilesAreNeverRead treats 0x33 as the opcode of a file
    // read.
    QCOMPARE(commands[0].opcode, 0x33);
    // Each row carries the address of the cached entry at the same position, so rows and cache
    // must stay in step.
    auto entry = lock_.entry()->files().begin();
    for (int row = 0; row < list()->count(); ++row, ++entry) {
        QCOMPARE(list()->item(row)->data(Qt::UserRole).value<void *>(), static_cast<void *>(&*entry));
    }

    QCOMPARE(list()->currentRow(), 0);
    const LockFileEntry &first = lock_.entry()->files().front();
    QCOMPARE(label("label_file_name"), QStringLiteral("demo1.dat"));
    // Names come from the lock: never taken for markup.
    QCOMPARE(child<QLabel>("label_file_name")->textFormat(), Qt::PlainText);
    QCOMPARE(label("label_file_size"), QStringLiteral("%1 Bytes").arg(kData.size()));
    QCOMPARE(label("label_file_modify_time"), timeText(first.info.time));
    QCOMPARE(label("label_file_type"), QStringLiteral("数据文件"));
    QVERIFY(!child("widget_file")->isHidden() && !child("widget_private")->isHidden());
    QVERIFY(child("pushButton_file_test")->isHidden());
    QVERIFY(child<QRadioButton>("radioButton_readwrite")->isChecked());
    QCOMPARE(view()->data(), kData);
    QVERIFY(view()->isEnabled() && view()->isReadOnly());
    QVERIFY(child("pushButton_file_edit")->isEnabled());
    QVERIFY(!child("pushButton_file_save")->isEnabled());
    QVERIFY(!child("pushButton_file_data_import")->isEnabled());

    // ro.dat, created read-only, sets the read-only radio and shows its two bytes.
    list()->setCurrentRow(2);
    QVERIFY(child<QRadioButton>("radioButton_readonly")->isChecked());
    QCOMPARE(view()->data(), QByteArray("ro"));
    QVERIFY(boxes_.empty());
}

void FileManagerPageTest::keyFilesAreNeverRead() {
    QVERIFY(lock_.addFile("ro.dat", VK_FILE_DATA, VK_ACCESS_READ_ONLY, "ro"));
    QVERIFY(lock_.addFile("aes128.qms", VK_FILE_KEY, VK_ACCESS_NONE, kAesKey));
    showLock();
    // Row 1 is the key file: its contents area is hidden and the test button appears.
    list()->setCurrentRow(1);
    QCOMPARE(label("label_file_type"), QStringLiteral("密钥文件"));
    QVERIFY(!child("pushButton_file_test")->isHidden());
    QVERIFY(child("widget_file")->isHidden() && child("widget_private")->isHidden());
    QVERIFY(view()->data().isEmpty());
    QVERIFY(view()->isReadOnly());
    // Selecting it, refreshing (which selects the first) and coming back read nothing of it.
    click("pushButton_file_refresh");
    list()->setCurrentRow(1);
    // A read of this file would carry its name as hex in the payload.
    const QString keyName = QByteArray("aes128.qms").toHex();
    for (const HeardCommand &command : lock_.takeCommands()) {
        QVERIFY2(!(command.opcode == 0x33 && command.payload.contains(keyName)), "the key file was read");
    }
}

void FileManagerPageTest::currentEntryIsFoundByExactName() {
    QCOMPARE(page_->getCurSelFileInfo(), nullptr); // a sample row, but no lock
    QVERIFY(lock_.addFile("Name.dat", VK_FILE_DATA, VK_ACCESS_READ_WRITE, "x"));
    showLock();
    QCOMPARE(page_->getCurSelFileInfo(), &lock_.entry()->files().front());
    // Only the row text changes; the lookup compares it exactly with cached names, so a difference
    // in case finds nothing.
    list()->item(0)->setText(QStringLiteral("name.dat"));
    QCOMPARE(page_->getCurSelFileInfo(), nullptr);
    // Delete goes by the row's text too: the lock knows no "name.dat", and nothing changes.
    QSignalSpy capacity(page_.get(), &DlgFileManager::freeCapacityChanged);
    click("pushButton_file_delete");
    // The first box is the delete confirmation, answered 0 to go ahead; the second is the lock's
    // refusal.
    QCOMPARE(boxTexts().size(), 2);
    QCOMPARE(boxTexts()[1], failure("删除失败！", 0x0200000C));
    // A failure is a warning, not a piece of information.
    QVERIFY(boxes_[1].icon == MessageIcon::Warning);
    QVERIFY(lock_.hasFile("Name.dat"));
    QCOMPARE(rowTexts(list()), QStringList{"name.dat"});
    // After a refused delete neither the row nor the cache is touched.
    QCOMPARE(cachedNames(lock_.entry()), QStringList{"Name.dat"});
    QCOMPARE(capacity.count(), 0);
    page_->clear();
    QCOMPARE(page_->getCurSelFileInfo(), nullptr);
}

void FileManagerPageTest::refreshReportsAndFollowsTheLock() {
    QVERIFY(lock_.addFile("a.dat", VK_FILE_DATA, VK_ACCESS_READ_WRITE, "a"));
    showLock();
    QVERIFY(lock_.addFile("b.dat", VK_FILE_DATA, VK_ACCESS_READ_WRITE, "b"));
    click("pushButton_file_refresh");
    QCOMPARE(rowTexts(list()), QStringList({"a.dat", "b.dat"}));
    QCOMPARE(cachedNames(lock_.entry()), QStringList({"a.dat", "b.dat"}));
    QCOMPARE(list()->currentRow(), 0);
    QCOMPARE(boxTexts(), QStringList{"刷新成功！"});

    // A lock that no longer lets us list: the list empties and the failure is told.
    QVERIFY(lock_.locks().unplug(FileLock::kName));
    boxes_.clear();
    click("pushButton_file_refresh");
    QCOMPARE(list()->count(), 0);
    QVERIFY(lock_.entry()->files().empty());
    QCOMPARE(boxTexts().size(), 1);
    QVERIFY2(boxTexts()[0].startsWith(QStringLiteral("刷新失败！错误码: 0x020")), qPrintable(boxTexts()[0]));
    QVERIFY(lock_.locks().plug(FileLock::kName));
}

void FileManagerPageTest::reloadActsOnlyOnThePagesLock() {
    QVERIFY(lock_.addFile("a.dat", VK_FILE_DATA, VK_ACCESS_READ_WRITE, "a"));
    showLock();
    QVERIFY(lock_.addFile("b.dat", VK_FILE_DATA, VK_ACCESS_READ_WRITE, "b"));
    // A separate entry for the same lock: the page reloads only when it is given the very entry it
    // shows, so this entry and null leave the single row.
    LockEntry other(lock_.entry()->descriptor());
    page_->reloadFileList(&other);
    page_->reloadFileList(nullptr);
    QCOMPARE(rowTexts(list()), QStringList{"a.dat"});
    page_->reloadFileList(lock_.entry());
    QCOMPARE(rowTexts(list()), QStringList({"a.dat", "b.dat"}));
    QVERIFY(boxes_.empty());
}

void FileManagerPageTest::newDataFileGoesOnTopOfTheListAndAtTheEndOfTheCache() {
    QVERIFY(lock_.addFile("old.dat", VK_FILE_DATA, VK_ACCESS_READ_WRITE, "old"));
    showLock();
    // Taken before the create, to check that the lock charges exactly the 100 bytes asked for.
    const uint32_t freeBefore = lock_.freeCapacity();
    QSignalSpy capacity(page_.get(), &DlgFileManager::freeCapacityChanged);
    answerNewFileDialog(QStringLiteral("new.dat"), QStringLiteral("100"), true);
    click("pushButton_file_new");

    QCOMPARE(boxTexts(), QStringList{"新建文件成功！"});
    // The new row goes to the top of the list, while its cached entry is appended last; the row's
    // UserRole still points at that last entry.
    QCOMPARE(rowTexts(list()), QStringList({"new.dat", "old.dat"}));
    QCOMPARE(cachedNames(lock_.entry()), QStringList({"old.dat", "new.dat"}));
    QCOMPARE(list()->currentRow(), 0);
    QCOMPARE(list()->selectedItems().size(), 1);
    QCOMPARE(list()->item(0)->data(Qt::UserRole).value<void *>(),
             static_cast<void *>(&lock_.entry()->files().back()));
    const st_vk_lock_file_info &info = lock_.entry()->files().back().info;
    QCOMPARE(int(info.type), VK_FILE_DATA);
    QCOMPARE(int(info.access), VK_ACCESS_READ_WRITE);
    QCOMPARE(info.size, 100u);
    QCOMPARE(label("label_file_name"), QStringLiteral("new.dat"));
    // A new file is created zero-filled at its full size and is shown at once.
    QCOMPARE(view()->data(), QByteArray(100, '\0'));
    QCOMPARE(capacity.count(), 1);
    QCOMPARE(lock_.freeCapacity(), freeBefore - 100);
    QCOMPARE(lock_.contentsOf("new.dat"), QByteArray(100, '\0'));

    // A read-only file, and a cancelled dialog that sends nothing.
    answerNewFileDialog(QStringLiteral("ro.dat"), QStringLiteral("1"), false);
    click("pushButton_file_new");
    QCOMPARE(int(lock_.entry()->files().back().info.access), VK_ACCESS_READ_ONLY);
    lock_.takeCommands();
    // A rejected dialog sends nothing and adds no box, so the two boxes are the two creations.
    setDialogHook([](QDialog &) { return int(QDialog::Rejected); });
    click("pushButton_file_new");
    QVERIFY(lock_.takeCommands().empty());
    QCOMPARE(boxes_.size(), size_t(2));
}

void FileManagerPageTest::newDataFileRefusedByTheLockIsReported() {
    showLock();
    QSignalSpy capacity(page_.get(), &DlgFileManager::freeCapacityChanged);
    // More than the lock's whole file system.
    answerNewFileDialog(QStringLiteral("big.dat"), QStringLiteral("1215752191"), true);
    click("pushButton_file_new");
    QCOMPARE(boxTexts().size(), 1);
    QVERIFY2(boxTexts()[0].startsWith(QStringLiteral("新建失败！错误码: 0x020")), qPrintable(boxTexts()[0]));
    QCOMPARE(list()->count(), 0);
    QVERIFY(lock_.entry()->files().empty());
    QCOMPARE(capacity.count(), 0);
}

void FileManagerPageTest::lockThatDoesNotOpenReportsTheOpen() {
    QVERIFY(lock_.locks().add("broken", 0x1234));
    // breakLoginValue leaves the lock listed but unable to open.
    QVERIFY(lock_.locks().breakLoginValue("broken"));
    LockList locks;
    QCOMPARE(locks.build(), 0u);
    // Its own list, apart from the one FileLock holds.
    LockEntry *broken = locks.findBySerialNumber(lock_.locks().serialNumber("broken"));
    QVERIFY(broken != nullptr);
    const uint32_t openStatus = broken->ensureOpen();
    // The open status is kept to build both expected boxes below.
    QVERIFY(openStatus != 0);
    page_->setLock(broken);
    QCOMPARE(list()->count(), 0);

    answerNewFileDialog(QStringLiteral("new.dat"), QStringLiteral("1"), true);
    click("pushButton_file_new");
    answerFileDialogWith(diskFile(QStringLiteral("aes.qms"), kAesKey));
    click("pushButton_file_import");
    QCOMPARE(boxTexts(), QStringList({failure("新建失败！", openStatus), failure("导入失败！", openStatus)}));
    // Cleared before locks goes out of scope, so the page keeps no pointer into it.
    page_->clear();
}

void FileManagerPageTest::importedKeyFileGoesOnTopOfBoth() {
    QVERIFY(lock_.addFile("old.dat", VK_FILE_DATA, VK_ACCESS_READ_WRITE, "old"));
    showLock();
    QSignalSpy capacity(page_.get(), &DlgFileManager::freeCapacityChanged);
    answerFileDialogWith(diskFile(QStringLiteral("hmac.qmh"), "an HMAC key"));
    click("pushButton_file_import");

    // One open dialog, with no caption, start directory or filter given.
    QCOMPARE(fileDialogs_.size(), size_t(1));
    QCOMPARE(fileDialogs_[0].kind, FileDialogKind::Open);
    QVERIFY(fileDialogs_[0].caption.isEmpty() && fileDialogs_[0].directory.isEmpty() &&
            fileDialogs_[0].filter.isEmpty());
    QCOMPARE(boxTexts(), QStringList{"导入成功！"});
    QCOMPARE(rowTexts(list()), QStringList({"hmac.qmh", "old.dat"}));
    // A key file goes first in both the list and the cache, unlike a new data file.
    QCOMPARE(cachedNames(lock_.entry()), QStringList({"hmac.qmh", "old.dat"}));
    QCOMPARE(list()->currentRow(), 0);
    const st_vk_lock_file_info &info = lock_.entry()->files().front().info;
    QCOMPARE(int(info.type), VK_FILE_KEY);
    QCOMPARE(int(info.access), VK_ACCESS_NONE);
    // 11 is the length of "an HMAC key".
    QCOMPARE(info.size, 11u);
    QCOMPARE(label("label_file_type"), QStringLiteral("密钥文件"));
    QCOMPARE(capacity.count(), 1);
    QCOMPARE(lock_.contentsOf("hmac.qmh"), QByteArray("an HMAC key"));

    // Created, written (the transcript masks the key) and never read back.
    const std::vector<HeardCommand> commands = lock_.takeCommands();
    // One create and one write; the write's payload must not hold the key as hex, and nothing
    // reads the key back.
    QCOMPARE(FileLock::withOpcode(commands, 0x32).size(), size_t(1));
    const std::vector<HeardCommand> writes = FileLock::withOpcode(commands, 0x34);
    QCOMPARE(writes.size(), size_t(1));
    QVERIFY(!writes[0].payload.contains(QByteArray("an HMAC key").toHex()));
    QVERIFY(FileLock::withOpcode(commands, 0x33).empty());
}

void FileManagerPageTest::keyFileNamesAreCheckedBeforeAnythingIsSent_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QString>("message");
    // "sixteen-bytes.qm" is exactly 16 bytes, the longest name accepted.
    QTest::newRow("16 bytes") << "sixteen-bytes.qm" << true << "导入成功！";
    // 17 ASCII bytes are one too many.
    QTest::newRow("17 bytes") << "seventeen-byte.qm" << true << "文件名最大长度不可超过16个字符！";
    // Fifteen ASCII letters and é, which is two bytes in UTF-8: 16 letters but 17 bytes, so the
    // limit counts bytes.
    QTest::newRow("15 bytes and a two-byte letter")
        << QStringLiteral("fifteen-bytes.q\u00e9") << true << "文件名最大长度不可超过16个字符！";
    // Differs from existing.qms only in case and still counts as taken.
    QTest::newRow("taken but for case") << "EXISTING.QMS" << true << "文件名已存在！";
    // Never written to disk, so reading it fails.
    QTest::newRow("unreadable") << "missing.qms" << false << "文件读取失败！";
}

void FileManagerPageTest::keyFileNamesAreCheckedBeforeAnythingIsSent() {
    QFETCH(QString, fileName);
    QFETCH(bool, readable);
    QFETCH(QString, message);
    QVERIFY(lock_.addFile("existing.qms", VK_FILE_KEY, VK_ACCESS_NONE, kAesKey));
    showLock();
    // Unreadable rows pass a path that was never written.
    answerFileDialogWith(readable ? diskFile(fileName, kAesKey) : disk_.filePath(fileName));
    click("pushButton_file_import");
    QCOMPARE(boxTexts(), QStringList{message});
    const bool imported = message == QStringLiteral("导入成功！");
    // The lock holds the name only after a successful import; hasFile compares exactly, so
    // EXISTING.QMS is absent.
    QCOMPARE(lock_.hasFile(fileName.toStdString()), imported);
    if (!imported) {
        // A refused import sends no create at all.
        QVERIFY(FileLock::withOpcode(lock_.takeCommands(), 0x32).empty());
        QCOMPARE(rowTexts(list()), QStringList{"existing.qms"});
    }
}

void FileManagerPageTest::failedKeyImportLeavesTheLockAsItWas() {
    showLock();
    const uint32_t freeBefore = lock_.freeCapacity();
    // The lock makes an empty file, then refuses to write nothing.
    answerFileDialogWith(diskFile(QStringLiteral("empty.qms"), QByteArray()));
    click("pushButton_file_import");
    QCOMPARE(boxTexts(), QStringList{failure("导入失败！", 0x0200A005)});
    // The empty file the lock made is gone again, and its room is returned.
    QVERIFY(!lock_.hasFile("empty.qms"));
    QCOMPARE(lock_.freeCapacity(), freeBefore);
    QCOMPARE(list()->count(), 0);
    QVERIFY(lock_.entry()->files().empty());

    // A key the lock has no room for is refused at creation: nothing to remove.
    boxes_.clear();
    // 70 * 1024 gives 71680 key bytes.
    answerFileDialogWith(diskFile(QStringLiteral("huge.qmh"), QByteArray(70 * 1024, 'k')));
    click("pushButton_file_import");
    QCOMPARE(boxTexts().size(), 1);
    QVERIFY(boxTexts()[0].startsWith(QStringLiteral("导入失败！错误码: 0x020")));
    // Nothing is left on the lock, since the create itself was refused.
    QVERIFY(lock_.fileNames().empty());
}

void FileManagerPageTest::deleteRemovesTheFileAndShowsTheNext() {
    QVERIFY(lock_.addFile("a.dat", VK_FILE_DATA, VK_ACCESS_READ_WRITE, "a"));
    QVERIFY(lock_.addFile("b.dat", VK_FILE_DATA, VK_ACCESS_READ_WRITE, "bb"));
    showLock();
    // With no row selected the page asks for one and sends nothing.
    list()->setCurrentRow(-1);
    click("pushButton_file_delete");
    QCOMPARE(boxTexts(), QStringList{"请选择一个文件！"});
    QVERIFY(lock_.takeCommands().empty());

    // Asked first, naming the file and the lock; Cancel, the default, sends nothing.
    boxes_.clear();
    list()->setCurrentRow(0);
    const QString question = QStringLiteral("确定要从加密锁%1中删除文件“a.dat”吗？删除后无法恢复。")
                                 .arg(lock_.entry()->serialNumber());
    // 1 is Cancel, which is also the box's default button.
    boxAnswer_ = 1;
    click("pushButton_file_delete");
    QCOMPARE(boxTexts(), QStringList{question});
    QCOMPARE(boxes_[0].defaultButton, 1);
    QVERIFY(lock_.hasFile("a.dat"));
    QCOMPARE(rowTexts(list()), (QStringList{"a.dat", "b.dat"}));

    boxes_.clear();
    // 0 confirms.
    boxAnswer_ = 0;
    QSignalSpy capacity(page_.get(), &DlgFileManager::freeCapacityChanged);
    click("pushButton_file_delete");
    QCOMPARE(boxTexts(), (QStringList{question, "删除成功！"}));
    QVERIFY(boxes_[0].icon == MessageIcon::Question && boxes_[1].icon == MessageIcon::Information);
    // The lock, the list and the cache all lose a.dat, and b.dat becomes current with its two
    // bytes read.
    QCOMPARE(lock_.fileNames(), std::vector<std::string>{"b.dat"});
    QCOMPARE(rowTexts(list()), QStringList{"b.dat"});
    QCOMPARE(cachedNames(lock_.entry()), QStringList{"b.dat"});
    QCOMPARE(label("label_file_name"), QStringLiteral("b.dat"));
    QCOMPARE(view()->data(), QByteArray("bb"));
    // The freed room is signalled once.
    QCOMPARE(capacity.count(), 1);
}

void FileManagerPageTest::keyTestNeedsALockAndAFile() {
    QVERIFY(lock_.addFile("aes128.qms", VK_FILE_KEY, VK_ACCESS_NONE, kAesKey));
    QVERIFY(lock_.addFile("hmac.qmh", VK_FILE_KEY, VK_ACCESS_NONE, kAesKey));
    showLock();
    // The dialog lives only while the button's slot runs: what it is gets noted as it opens.
    QStringList opened;
    // Rejected at once; the dialog's class, its parent and the combo's key file are recorded while
    // it still exists.
    setDialogHook([&opened, this](QDialog &dialog) {
        const bool keyTest = qobject_cast<DlgFileDataAlghTest *>(&dialog) != nullptr;
        const auto *keyFile = dialog.findChild<QComboBox *>(QStringLiteral("comboBox_key_file"));
        opened << QStringLiteral("%1, parent %2, on %3")
                      .arg(keyTest ? "key test" : "other")
                      .arg(dialog.parent() == page_.get() ? "page" : "other")
                      .arg(keyFile != nullptr ? keyFile->currentText() : QString());
        return int(QDialog::Rejected);
    });
    list()->setCurrentRow(-1);
    // With no selected row no dialog opens.
    click("pushButton_file_test");
    QCOMPARE(boxTexts(), QStringList{"请选择一个密钥文件！"});
    QVERIFY(opened.isEmpty());

    // It opens on the key file selected here, whichever that is.
    for (int row : {1, 0}) {
        list()->setCurrentRow(row);
        click("pushButton_file_test");
        QCOMPARE(opened.takeLast(),
                 QStringLiteral("key test, parent page, on %1").arg(list()->item(row)->text()));
    }
    // Only the select-a-key-file box was shown.
    QCOMPARE(boxes_.size(), size_t(1));
}

void FileManagerPageTest::contentsCanBeLookedAtWithoutEditing() {
    // 20000 bytes cycling from 0 to 250, long enough to need scrolling.
    QByteArray contents(20000, '\0');
    for (int i = 0; i < contents.size(); ++i) {
        contents[i] = static_cast<char>(i % 251);
    }
    QVERIFY(lock_.addFile("big.dat", VK_FILE_DATA, VK_ACCESS_READ_WRITE, contents));
    page_->resize(900, 600);
    page_->show();
    showLock();
    QVERIFY(QTest::qWaitForWindowExposed(page_.get()));
    QHexEdit *hex = view();
    QVERIFY(hex->isEnabled() && hex->isReadOnly());

    // The wheel scrolls to the rows after the first screen.
    QScrollBar *rows = hex->verticalScrollBar();
    // More than 1000 scroll rows of content.
    QVERIFY(rows->maximum() > 1000);
    // One wheel notch: a vertical angle delta of -120 scrolls down.
    QWheelEvent wheel(QPointF(10, 10), hex->viewport()->mapToGlobal(QPoint(10, 10)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(hex->viewport(), &wheel);
    QVERIFY(rows->value() > 0);

    // Typed keys change nothing; everything can be selected and copied.
    hex->setFocus();
    // "41" would type the nibbles 4 and 1, making byte 0x41; in read-only mode it and Delete
    // change nothing.
    QTest::keyClicks(hex, QStringLiteral("41"));
    QTest::keyClick(hex, Qt::Key_Delete);
    QCOMPARE(hex->data(), contents);
    QVERIFY(!page_->hasUnsavedEdits());
    QTest::keySequence(hex, QKeySequence::SelectAll);
    QTest::keySequence(hex, QKeySequence::Copy);
    // The copy carries the raw bytes under application/octet-stream.
    QCOMPARE(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("application/octet-stream")),
             contents);

    // Edit makes it writable.
    click("pushButton_file_edit");
    QVERIFY(!hex->isReadOnly());
    // Ctrl+Home puts the cursor on byte 0, so "41" turns that byte into 'A'.
    QTest::keyClick(hex, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClicks(hex, QStringLiteral("41"));
    QCOMPARE(hex->data().at(0), 'A');
    QVERIFY(page_->hasUnsavedEdits());
}

void FileManagerPageTest::editedContentsAreSaved() {
    QVERIFY(lock_.addFile("a.dat", VK_FILE_DATA, VK_ACCESS_READ_WRITE, "abcdef"));
    showLock();
    click("pushButton_file_edit");
    QVERIFY(view()->isEnabled() && !view()->isReadOnly());
    // In overwrite mode typing replaces bytes, so the length stays 6.
    QVERIFY(view()->overwriteMode());
    QVERIFY(child("pushButton_file_save")->isEnabled());
    QVERIFY(child("pushButton_file_data_import")->isEnabled());

    view()->setFocus();
    QTest::keyClicks(view(), QStringLiteral("41")); // the first byte becomes 'A'
    QCOMPARE(view()->data(), QByteArray("Abcdef"));
    QSignalSpy capacity(page_.get(), &DlgFileManager::freeCapacityChanged);
    click("pushButton_file_save");
    QCOMPARE(boxTexts(), QStringList{"保存成功！"});
    // Read from the lock's stored state, not from the page.
    QCOMPARE(lock_.contentsOf("a.dat"), QByteArray("Abcdef"));
    // Read back from the lock, and no longer editing.
    QCOMPARE(view()->data(), QByteArray("Abcdef"));
    QVERIFY(view()->isReadOnly());
    QVERIFY(!child("pushButton_file_save")->isEnabled());
    QVERIFY(!child("pushButton_file_data_import")->isEnabled());
    // The time label follows the cache entry refreshed by the save.
    QCOMPARE(label("label_file_modify_time"), timeText(lock_.entry()->files().front().info.time));
    QCOMPARE(capacity.count(), 1);
    const std::vector<HeardCommand> writes = FileLock::withOpcode(lock_.takeCommands(), 0x34);
    QCOMPARE(writes.size(), size_t(1));
    // 6 is the length of "Abcdef": a single write carries the whole file.
    QCOMPARE(writes[0].dataLength, 24 + 6);
}

void FileManagerPageTest::savingAnEmptyViewIsRefused() {
    QVERIFY(lock_.addFile("a.dat", VK_FILE_DATA, VK_ACCESS_READ_WRITE, "abc"));
    showLock();
    click("pushButton_file_edit");
    // The page refuses an empty view itself: no command reaches the lock.
    view()->setData(QByteArray());
    click("pushButton_file_save");
    QCOMPARE(boxTexts(), QStringList{failure("保存失败！", 0x0200A005)});
    QVERIFY(lock_.takeCommands().empty());
    QCOMPARE(lock_.contentsOf("a.dat"), QByteArray("abc"));
    QVERIFY(child("pushButton_file_save")->isEnabled()); // still editing
}

void FileManagerPageTest::partlyWrittenSaveSaysSo() {
    // A zero-filled 3800-byte file, with a view one byte longer.
    QVERIFY(lock_.addEmptyFile("a.dat", 3800));
    showLock();
    click("pushButton_file_edit");
    const QByteArray longer(3801, 'x');
    view()->setData(longer);
    click("pushButton_file_save");
    // Pieces are 1900 bytes: bytes 0 to 1899 and 1900 to 3799 are written, and the 1-byte piece at
    // 3800 is refused, so the lock keeps 3800 x bytes and the box adds that the file was partly
    // rewritten.
    QCOMPARE(boxTexts(), QStringList{failure("保存失败！", 0x0200A015) + "\n锁内文件已被部分改写。"});
    QCOMPARE(lock_.contentsOf("a.dat"), longer.left(3800));
    QCOMPARE(view()->data(), longer); // the edit is kept for another try

    // A view the lock refuses from its first piece leaves the file as it was, and says nothing more.
    boxes_.clear();
    QVERIFY(lock_.addEmptyFile("b.dat", 10));
    // Shown again so that the cache and the list include b.dat, at row 1.
    showLock();
    list()->setCurrentRow(1);
    click("pushButton_file_edit");
    // The 11 bytes fit in one piece, which the 10-byte file refuses, so nothing is written and no
    // extra line follows.
    view()->setData(QByteArray(11, 'y'));
    click("pushButton_file_save");
    QCOMPARE(boxTexts(), QStringList{failure("保存失败！", 0x0200A015)});
    QCOMPARE(lock_.contentsOf("b.dat"), QByteArray(10, '\0'));
}

void FileManagerPageTest::emptyDataFileShowsAnEmptyViewSilently() {
    // A zero-size file: there is nothing to read, and no box.
    QVERIFY(lock_.addEmptyFile("empty.dat", 0));
    showLock();
    QCOMPARE(label("label_file_name"), QStringLiteral("empty.dat"));
    QCOMPARE(label("label_file_size"), QStringLiteral("0 Bytes"));
    QVERIFY(view()->data().isEmpty());
    QVERIFY(boxes_.empty());
}

void FileManagerPageTest::importedDataReplacesTheViewUntilSaved() {
    QVERIFY(lock_.addEmptyFile("a.dat", 8));
    showLock();
    click("pushButton_file_edit");
    // An empty path is a cancelled dialog: no box and no change.
    answerFileDialogWith(QString());
    click("pushButton_file_data_import");
    QVERIFY(boxes_.empty());

    // A path that does not exist fails and keeps the view.
    answerFileDialogWith(disk_.filePath(QStringLiteral("nowhere")));
    click("pushButton_file_data_import");
    QCOMPARE(boxTexts(), QStringList{"导入数据失败！"});
    QCOMPARE(view()->data(), QByteArray(8, '\0'));

    boxes_.clear();
    // Made from a C string, the file holds five bytes; the trailing zero is not part of it.
    answerFileDialogWith(diskFile(QStringLiteral("data.bin"), "\x01\x02raw\x00"));
    click("pushButton_file_data_import");
    QCOMPARE(boxTexts(), QStringList{"导入数据成功！"});
    QCOMPARE(view()->data(), QByteArray("\x01\x02raw"));
    // The lock is untouched until Save.
    QCOMPARE(lock_.contentsOf("a.dat"), QByteArray(8, '\0'));
    click("pushButton_file_save");
    // Saving the five bytes over the 8-byte file leaves its last three zero bytes as they were.
    QCOMPARE(lock_.contentsOf("a.dat"), QByteArray("\x01\x02raw\0\0\0", 8));
}

void FileManagerPageTest::exportWritesTheViewRaw() {
    QVERIFY(lock_.addFile("a.dat", VK_FILE_DATA, VK_ACCESS_READ_WRITE, kData));
    const QString path = disk_.filePath(QStringLiteral("export.bin"));
    answerFileDialogWith(path);

    // The placeholder, before any lock, is no file's contents.
    QVERIFY(!child("pushButton_file_data_export")->isEnabled());
    click("pushButton_file_data_export");
    // A disabled export asks for no path.
    QVERIFY(fileDialogs_.empty());
    QFile exported(path);
    QVERIFY(!exported.exists());

    showLock();
    QVERIFY(child("pushButton_file_data_export")->isEnabled());
    click("pushButton_file_data_export");
    // Export uses a save dialog and writes the view's bytes unchanged.
    QCOMPARE(fileDialogs_.back().kind, FileDialogKind::Save);
    QVERIFY(exported.open(QIODevice::ReadOnly));
    QCOMPARE(exported.readAll(), kData);
    exported.close();

    // After clearing there is nothing to write: the file keeps what it had.
    page_->clear();
    QVERIFY(!child("pushButton_file_data_export")->isEnabled());
    click("pushButton_file_data_export");
    QVERIFY(exported.open(QIODevice::ReadOnly));
    QCOMPARE(exported.readAll(), kData);
    exported.close();
    // Only the earlier export produced a box.
    QCOMPARE(boxTexts(), QStringList({"导出成功！"}));

    boxes_.clear();
    showLock();
    // A directory that does not exist makes the write fail.
    answerFileDialogWith(disk_.filePath(QStringLiteral("no/such/directory/export.bin")));
    click("pushButton_file_data_export");
    QCOMPARE(boxTexts(), QStringList{"导出失败！"});
}

void FileManagerPageTest::failedReadSaysSoAndLeavesNothingToExport() {
    QVERIFY(lock_.addFile("a.dat", VK_FILE_DATA, VK_ACCESS_READ_WRITE, kData));
    QVERIFY(lock_.addFile("b.dat", VK_FILE_DATA, VK_ACCESS_READ_WRITE, "b"));
    QCOMPARE(lock_.entry()->reloadFiles(), 0u);
    // The lock's reply to the read is lost on the way.
    QVERIFY(lock_.locks().dropReplies(FileLock::kName, 1));
    page_->setLock(lock_.entry());

    // Only the box's prefix is fixed; the rest of the status is left to the simulator.
    QCOMPARE(boxTexts().size(), 1);
    QVERIFY2(boxTexts()[0].startsWith(QStringLiteral("读取文件失败！错误码: 0x020000")),
             qPrintable(boxTexts()[0]));
    // The box ends with the full-width exclamation mark.
    QVERIFY(boxTexts()[0].endsWith(QStringLiteral("！")));
    // The name still shows, though the contents do not.
    QCOMPARE(label("label_file_name"), QStringLiteral("a.dat"));
    QVERIFY(view()->data().isEmpty());
    for (const char *button :
         {"pushButton_file_data_export", "pushButton_file_edit", "pushButton_file_save"}) {
        QVERIFY2(!child(button)->isEnabled(), button);
    }
    // These buttons are disabled, so the clicks open no dialog and write no file.
    answerFileDialogWith(disk_.filePath(QStringLiteral("never.bin")));
    click("pushButton_file_data_export");
    click("pushButton_file_edit");
    click("pushButton_file_save");
    QVERIFY(fileDialogs_.empty());
    QVERIFY(!QFile::exists(disk_.filePath(QStringLiteral("never.bin"))));
    QCOMPARE(boxes_.size(), size_t(1));

    // Read again when chosen again: now it is the file's, to export.
    list()->setCurrentRow(1);
    list()->setCurrentRow(0);
    QCOMPARE(view()->data(), kData);
    QVERIFY(child("pushButton_file_data_export")->isEnabled());
    click("pushButton_file_data_export");
    QCOMPARE(boxTexts().last(), QStringLiteral("导出成功！"));
}

namespace {

// Cancels each progress dialog as it shows, with its button, as the user would.
class ProgressCanceller : public QObject {
public:
    // Installed on the whole application, it sees every Show event. A progress dialog's first
    // QPushButton is its cancel button, which gets clicked at once. Returning false lets the show
    // go on.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Show) {
            if (auto *progress = qobject_cast<QProgressDialog *>(watched)) {
                label = progress->labelText();
                if (auto *cancel = progress->findChild<QPushButton *>()) {
                    cancel->click();
                    ++cancelled;
                }
            }
        }
        return false;
    }
    // Cancel clicks made; the test expects exactly one.
    int cancelled = 0;
    // The progress text seen last.
    QString label;
};

} // namespace

void FileManagerPageTest::cancelledReadSaysSoAndLeavesNothingToExport() {
    // Ten pieces of 1900 bytes, 19000 in all.
    const int pieces = 10;
    QVERIFY(lock_.addFile("big.dat", VK_FILE_DATA, VK_ACCESS_READ_WRITE, QByteArray(pieces * 1900, 'x')));
    QCOMPARE(lock_.entry()->reloadFiles(), 0u);
    // Slow enough that the progress shows before the last piece.
    QVERIFY(lock_.locks().addLatency(FileLock::kName, 25));
    ProgressCanceller canceller;
    // Installed on the application so that it sees the progress dialog the page creates.
    qApp->installEventFilter(&canceller);
    // The read runs on the lock's worker: the page's thread goes on running its event loop.
    int ticks = 0;
    QTimer ticking;
    // Counts 10 ms ticks while setLock runs; they fire only while the event loop keeps turning.
    connect(&ticking, &QTimer::timeout, [&ticks]() { ++ticks; });
    ticking.start(10);
    page_->setLock(lock_.entry());
    ticking.stop();
    qApp->removeEventFilter(&canceller);
    // Latency goes back to 0 so that the rest of the run is not slowed.
    QVERIFY(lock_.locks().addLatency(FileLock::kName, 0));

    // Exactly one progress dialog showed and was cancelled.
    QCOMPARE(canceller.cancelled, 1);
    QCOMPARE(canceller.label, QStringLiteral("正在读取文件……"));
    // The dialog shows after half a second, and the read stops at the next piece after that.
    QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
    QCOMPARE(boxTexts(), QStringList{"读取文件已取消，文件内容未显示。"});
    QVERIFY(view()->data().isEmpty());
    QVERIFY(!child("pushButton_file_data_export")->isEnabled());
    QVERIFY(!child("pushButton_file_edit")->isEnabled());
    // Stopped before the last piece.
    QVERIFY(FileLock::withOpcode(lock_.takeCommands(), 0x33).size() < size_t(pieces));
}

void FileManagerPageTest::unsavedEditsAreNeverDroppedSilently() {
    QVERIFY(lock_.addFile("a.dat", VK_FILE_DATA, VK_ACCESS_READ_WRITE, "abcdef"));
    QVERIFY(lock_.addFile("b.dat", VK_FILE_DATA, VK_ACCESS_READ_WRITE, "xyz"));
    showLock();
    // Enters edit mode and types 'A' over byte 0 of the current file.
    const auto typeOverTheFirstByte = [this]() {
        click("pushButton_file_edit");
        view()->setFocus();
        QTest::keyClicks(view(), QStringLiteral("41"));
    };

    // Editing without changing anything asks nothing.
    click("pushButton_file_edit");
    // Edit mode alone, with nothing changed, lets the row change without a box.
    list()->setCurrentRow(1);
    QVERIFY(boxes_.empty());
    list()->setCurrentRow(0);

    // Kept: the file stays selected, edited.
    typeOverTheFirstByte();
    // 2 is the third button, Cancel: the edit is kept.
    boxAnswer_ = 2;
    list()->setCurrentRow(1);
    QCOMPARE(boxes_.size(), size_t(1));
    QCOMPARE(boxes_[0].text, QStringLiteral("文件“a.dat”的内容已修改，是否保存到锁内？"));
    QCOMPARE(boxes_[0].buttons, (QStringList{"保存", "不保存", "取消"}));
    // Save is the default button.
    QCOMPARE(boxes_[0].defaultButton, 0);
    QCOMPARE(list()->currentRow(), 0);
    QCOMPARE(label("label_file_name"), QStringLiteral("a.dat"));
    QCOMPARE(view()->data(), QByteArray("Abcdef"));
    QVERIFY(child("pushButton_file_save")->isEnabled());
    // Refreshing the list would drop them too: kept, the list stays as it is.
    click("pushButton_file_refresh");
    QCOMPARE(boxes_.size(), size_t(2));
    QCOMPARE(view()->data(), QByteArray("Abcdef"));
    // reloadFileList asks as well, and keeps the edits when told to.
    page_->reloadFileList(lock_.entry());
    QCOMPARE(boxes_.size(), size_t(3));
    QCOMPARE(view()->data(), QByteArray("Abcdef"));

    // Dropped: the other file shows, and the lock's is as it was.
    boxAnswer_ = 1;
    list()->setCurrentRow(1);
    QCOMPARE(boxes_.size(), size_t(4));
    QCOMPARE(view()->data(), QByteArray("xyz"));
    QCOMPARE(lock_.contentsOf("a.dat"), QByteArray("abcdef"));

    // Saved: on the lock, before the other file shows.
    list()->setCurrentRow(0);
    typeOverTheFirstByte();
    // 0 saves before the switch.
    boxAnswer_ = 0;
    list()->setCurrentRow(1);
    QCOMPARE(boxes_.size(), size_t(5));
    QCOMPARE(lock_.contentsOf("a.dat"), QByteArray("Abcdef"));
    QCOMPARE(view()->data(), QByteArray("xyz"));
    QVERIFY(!child("pushButton_file_save")->isEnabled());
}

void FileManagerPageTest::largeFilesMoveInWholePieces() {
    QByteArray contents(5000, '\0');
    for (int i = 0; i < contents.size(); ++i) {
        // Bytes are i * 7 wrapped to char, so the pieces differ from one another.
        contents[i] = char(i * 7);
    }
    QVERIFY(lock_.addFile("big.dat", VK_FILE_DATA, VK_ACCESS_READ_WRITE, contents));
    showLock();
    QCOMPARE(view()->data(), contents);
    // Deselecting and reselecting lets the reads of one selection be counted on their own.
    list()->setCurrentRow(-1);
    lock_.takeCommands();
    list()->setCurrentRow(0);
    const std::vector<HeardCommand> reads = FileLock::withOpcode(lock_.takeCommands(), 0x33);
    // 5000 bytes are read as 1900, 1900 and 1200.
    QCOMPARE(reads.size(), size_t(3));
    // The first 12 hex characters are two little-endian 32-bit values, offset then length; the
    // middle read starts at 1900.
    QCOMPARE(reads[0].payload.left(12), QStringLiteral("000000006c07")); // offset 0, 1900 bytes
    QCOMPARE(reads[1].payload.left(12), QStringLiteral("6c0700006c07"));
    QCOMPARE(reads[2].payload.left(12), QStringLiteral("d80e0000b004")); // offset 3800, 1200 bytes

    click("pushButton_file_edit");
    QByteArray edited = contents;
    // Only the last byte changes, yet all three pieces are written.
    edited[4999] = 'z';
    view()->setData(edited);
    click("pushButton_file_save");
    QCOMPARE(lock_.contentsOf("big.dat"), edited);
    const std::vector<HeardCommand> writes = FileLock::withOpcode(lock_.takeCommands(), 0x34);
    QCOMPARE(writes.size(), size_t(3));
    // The last write holds the final 1200 bytes.
    QCOMPARE(writes[2].dataLength, 24 + 1200);
}

void FileManagerPageTest::englishInterface() {
    // Translations load before a new page is built, so its texts come out in English.
    loadTranslations(kLanguageEnglish);
    QVERIFY(lock_.addFile("a.dat", VK_FILE_DATA, VK_ACCESS_READ_WRITE, "a"));
    page_ = std::make_unique<DlgFileManager>();
    QCOMPARE(child<QPushButton>("pushButton_file_new")->text(), QStringLiteral("New Data File"));
    QCOMPARE(child<QPushButton>("pushButton_file_edit")->text(), QStringLiteral(" Edit"));
    QCOMPARE(label("label_11"), QStringLiteral("File name:"));
    showLock();
    QCOMPARE(label("label_file_type"), QStringLiteral("Data file"));
    click("pushButton_file_refresh");
    QCOMPARE(boxTexts(), QStringList{"Refreshed!"});
    // The box title and its single OK button are translated too.
    QCOMPARE(boxes_[0].title, QStringLiteral("Velkor Developer Tool"));
    QCOMPARE(boxes_[0].buttons, QStringList{"OK"});
}

QTEST_MAIN(FileManagerPageTest)
#include "file_manager_page_test.moc"

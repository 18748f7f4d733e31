// The file manager page as a tab of the main window: its files appear once a PIN is verified,
// wherever that is done; file changes show on the basic information page's free capacity; and
// edits not yet saved survive the lock being deselected, unplugged, or the window closing, unless
// the user says otherwise.
#include "page_fixture.h"
#include "pages/dlgbasicinfo.h"
#include "pages/dlgfilemanager.h"
#include "shell/dialog_runner.h"
#include "shell/file_dialog.h"
#include "shell/settings.h"
#include "sim/sim_admin.h"
#include "widgets/qhexedit.h"
#include "wrapper/lock_entry.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <poll.h>

namespace {

constexpr int kWatchTimeoutMs = 10000;

// Puts data files with these names on the lock, each holding its own name.
bool putFiles(const std::string &lock, const std::vector<std::string> &names) {
    const vksim::AdminError error = vksim::edit_lock(
        vksim::SimDir(qgetenv("VELKOR_SIM_DIR").toStdString()), lock, [&](vksim::LockState &state) {
            for (const std::string &name : names) {
                state.fs.files.push_back(
                    {name, vksim::kDataFile, 2, 0, vksim::Bytes(name.begin(), name.end())});
            }
            return vksim::AdminError();
        });
    return error.empty();
}

void answerPinDialogWith(const char *pin) {
    setDialogHook([pin](QDialog &dialog) {
        dialog.findChild<QLineEdit *>(QStringLiteral("lineEdit_pin"))->setText(QLatin1String(pin));
        dialog.findChild<QPushButton *>(QStringLiteral("pushButton_ok"))->click();
        return dialog.result();
    });
}

} // namespace

class FilePageInWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void verifyingFromTheTreeListsTheFiles();
    void verifyingFromTheBasicPageOrAnotherNodeListsTheFiles();
    void unsavedEditsAskBeforeAnotherLockIsShownOrTheWindowCloses();
    void unsavedEditsOfALockUnpluggedCanBeExported();
    void cancelKeepsTheHighlightOnWhatIsShown();
    void contentsShowWholeRowsAtTheWindowsFirstSize_data();
    void contentsShowWholeRowsAtTheWindowsFirstSize();

private:
    QListWidget *files() const {
        return fixture_.page<DlgFileManager>()->findChild<QListWidget *>(QStringLiteral("listWidget_file"));
    }
    QHexEdit *view() const { return fixture_.page<DlgFileManager>()->findChild<QHexEdit *>(); }
    void clickOnPage(const char *button) const {
        fixture_.page<DlgFileManager>()->findChild<QPushButton *>(QLatin1String(button))->click();
    }
    // Edits the first byte of the file shown, to 'A'.
    void editTheFirstByte() {
        clickOnPage("pushButton_file_edit");
        view()->setFocus();
        QTest::keyClicks(view(), QStringLiteral("41"));
    }
    void verifyDeveloperPinFromTheTree(const std::string &lock) {
        answerPinDialogWith(TestLocks::kChangedDeveloperPin);
        fixture_.tree()
            ->itemWidget(fixture_.lockItem(lock), 0)
            ->findChild<QPushButton *>(QStringLiteral("btn_verifyDevpPIN"))
            ->click();
    }

    PageFixture fixture_;
    QTemporaryDir disk_;
};

void FilePageInWindowTest::initTestCase() {
    QVERIFY(fixture_.start());
}

void FilePageInWindowTest::cleanup() {
    // Questions and reports wait until the work is done.
    const bool boxUnderWaitCursor = fixture_.boxUnderWaitCursor;
    QVERIFY(fixture_.finish());
    QVERIFY(!boxUnderWaitCursor);
}

void FilePageInWindowTest::verifyingFromTheTreeListsTheFiles() {
    QVERIFY(fixture_.locks().addWithChangedDeveloperPin("a", 1));
    fixture_.openWindow();
    auto *page = fixture_.page<DlgFileManager>();
    auto *files = page->findChild<QListWidget *>(QStringLiteral("listWidget_file"));
    auto *freeCapacity = fixture_.window()->findChild<QLabel *>(QStringLiteral("label_free_capacity"));
    QCOMPARE(files->count(), 0); // the lock lists nothing before a PIN is verified
    QCOMPARE(freeCapacity->text(), QStringLiteral("64.0 KB"));

    const auto verifyFromTheTree = [this]() {
        setDialogHook([](QDialog &dialog) {
            dialog.findChild<QLineEdit *>(QStringLiteral("lineEdit_pin"))
                ->setText(QLatin1String(TestLocks::kChangedDeveloperPin));
            dialog.findChild<QPushButton *>(QStringLiteral("pushButton_ok"))->click();
            return dialog.result();
        });
        fixture_.tree()
            ->itemWidget(fixture_.lockItem("a"), 0)
            ->findChild<QPushButton *>(QStringLiteral("btn_verifyDevpPIN"))
            ->click();
    };
    verifyFromTheTree();
    QVERIFY(fixture_.entry("a")->developerPinVerified());
    QCOMPARE(files->count(), 0); // a lock without files, but now listed

    setDialogHook([](QDialog &dialog) {
        dialog.findChild<QLineEdit *>(QStringLiteral("lineEdit_name"))->setText(QStringLiteral("half.dat"));
        dialog.findChild<QLineEdit *>(QStringLiteral("lineEdit_size"))->setText(QStringLiteral("32768"));
        dialog.findChild<QPushButton *>(QStringLiteral("pushButton_ok"))->click();
        return dialog.result();
    });
    page->findChild<QPushButton *>(QStringLiteral("pushButton_file_new"))->click();
    QCOMPARE(fixture_.boxTexts(), QStringList{"新建文件成功！"});
    QCOMPARE(freeCapacity->text(), QStringLiteral("32.0 KB"));
    QVERIFY(!fixture_.boxUnderWaitCursor);

    // Listed again after the lock comes back: the file was there all along.
    fixture_.window()->findChild<QPushButton *>(QStringLiteral("pushButton_lock_refresh"))->click();
    QVERIFY(fixture_.waitForLocksRead());
    QCOMPARE(files->count(), 0);
    verifyFromTheTree();
    QCOMPARE(files->count(), 1);
    QCOMPARE(files->item(0)->text(), QStringLiteral("half.dat"));
}

void FilePageInWindowTest::verifyingFromTheBasicPageOrAnotherNodeListsTheFiles() {
    QVERIFY(fixture_.locks().addWithChangedDeveloperPin("a", 1));
    QVERIFY(fixture_.locks().addWithChangedDeveloperPin("b", 1));
    QVERIFY(putFiles("a", {"a1.dat", "a2.dat", "a3.dat"}));
    QVERIFY(putFiles("b", {"b1.dat", "b2.dat"}));
    fixture_.openWindow();
    fixture_.tree()->setCurrentItem(fixture_.lockItem("a"));
    QCOMPARE(files()->count(), 0);

    // From the basic information page, for the lock shown.
    answerPinDialogWith(TestLocks::kChangedDeveloperPin);
    fixture_.page<DlgBasicInfo>()
        ->findChild<QPushButton *>(QStringLiteral("pushButton_devp_pin_verify"))
        ->click();
    QCOMPARE(files()->count(), 3);
    QCOMPARE(files()->item(0)->text(), QStringLiteral("a1.dat"));

    // From the node of another lock: its files show as soon as it is.
    verifyDeveloperPinFromTheTree("b");
    QCOMPARE(files()->count(), 3);
    fixture_.tree()->setCurrentItem(fixture_.lockItem("b"));
    QCOMPARE(files()->count(), 2);
    QCOMPARE(files()->item(1)->text(), QStringLiteral("b2.dat"));
    QVERIFY(fixture_.boxes.empty());
}

void FilePageInWindowTest::unsavedEditsAskBeforeAnotherLockIsShownOrTheWindowCloses() {
    QVERIFY(fixture_.locks().addWithChangedDeveloperPin("a", 1));
    QVERIFY(fixture_.locks().add("b", 1));
    QVERIFY(putFiles("a", {"a1.dat"}));
    fixture_.openWindow();
    fixture_.tree()->setCurrentItem(fixture_.lockItem("a"));
    verifyDeveloperPinFromTheTree("a");
    QCOMPARE(view()->data(), QByteArray("a1.dat"));
    editTheFirstByte();

    // Kept: the lock stays selected and shown, edits and all.
    fixture_.boxAnswer = 2;
    fixture_.tree()->setCurrentItem(fixture_.lockItem("b"));
    QCOMPARE(fixture_.boxTexts(), QStringList{QStringLiteral("文件“a1.dat”的内容已修改，是否保存到锁内？")});
    QCOMPARE(fixture_.selectedLock(), fixture_.entry("a"));
    QCOMPARE(fixture_.page<DlgFileManager>()->lock(), fixture_.entry("a"));
    QCOMPARE(view()->data(), QByteArray("A1.dat"));
    // The refresh of the list of locks would drop them too.
    fixture_.window()->findChild<QPushButton *>(QStringLiteral("pushButton_lock_refresh"))->click();
    QCOMPARE(fixture_.boxes.size(), size_t(2));
    QCOMPARE(view()->data(), QByteArray("A1.dat"));

    // The window stays open while they are kept; saved, they are on the lock and it closes.
    QVERIFY(!fixture_.window()->close());
    QVERIFY(fixture_.window()->isVisible());
    QCOMPARE(fixture_.boxes.size(), size_t(3));
    fixture_.boxAnswer = 0;
    QVERIFY(fixture_.window()->close());
    QCOMPARE(fixture_.boxes.size(), size_t(4));
    LockEntry *a = fixture_.entry("a");
    QByteArray onTheLock(6, '\0');
    QCOMPARE(vk_read_file(a->handle(), "a1.dat", 0, 6, onTheLock.data()), 0u);
    QCOMPARE(onTheLock, QByteArray("A1.dat"));
}

void FilePageInWindowTest::unsavedEditsOfALockUnpluggedCanBeExported() {
    QVERIFY(fixture_.locks().addWithChangedDeveloperPin("a", 1));
    QVERIFY(fixture_.locks().add("b", 1));
    QVERIFY(putFiles("a", {"a1.dat"}));
    fixture_.openWindow();
    fixture_.tree()->setCurrentItem(fixture_.lockItem("a"));
    verifyDeveloperPinFromTheTree("a");
    editTheFirstByte();
    auto *notifier = fixture_.window()->findChild<QSocketNotifier *>();
    QVERIFY(notifier != nullptr);
    const auto waitForTheWatch = [this, notifier]() {
        pollfd watch = {static_cast<int>(notifier->socket()), POLLIN, 0};
        const bool told = ::poll(&watch, 1, kWatchTimeoutMs) == 1;
        QCoreApplication::processEvents();
        return told && fixture_.waitForLocksRead();
    };

    // Another lock leaving changes nothing here.
    QVERIFY(fixture_.locks().unplug("b"));
    QVERIFY(waitForTheWatch());
    QCOMPARE(fixture_.lockItem("b"), nullptr);
    QVERIFY(fixture_.boxes.empty());
    QCOMPARE(view()->data(), QByteArray("A1.dat"));
    QVERIFY(fixture_.page<DlgFileManager>()->hasUnsavedEdits());

    // The lock of the edits leaving: they can go to a disk file.
    const QString exported = disk_.filePath(QStringLiteral("a1.dat"));
    setFileDialogHook([exported](const FileDialogRequest &) { return exported; });
    QVERIFY(fixture_.locks().unplug("a"));
    QVERIFY(waitForTheWatch());
    QCOMPARE(
        fixture_.boxTexts(),
        (QStringList{QStringLiteral("加密锁已移除，文件“a1.dat”的修改未能保存到锁内。是否导出到磁盘文件？"),
                     QStringLiteral("导出成功！")}));
    QCOMPARE(fixture_.boxes[0].buttons, (QStringList{QStringLiteral("导出"), QStringLiteral("放弃修改")}));
    QFile file(exported);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("A1.dat"));
    QCOMPARE(fixture_.page<DlgFileManager>()->lock(), nullptr);
    QVERIFY(!fixture_.page<DlgFileManager>()->hasUnsavedEdits());
}

void FilePageInWindowTest::cancelKeepsTheHighlightOnWhatIsShown() {
    QVERIFY(fixture_.locks().addWithChangedDeveloperPin("a", 1));
    QVERIFY(fixture_.locks().add("b", 1));
    QVERIFY(putFiles("a", {"a1.dat", "a2.dat"}));
    fixture_.openWindow();
    fixture_.tree()->setCurrentItem(fixture_.lockItem("a"));
    verifyDeveloperPinFromTheTree("a");
    editTheFirstByte();
    QListWidget *list = files();
    QTreeWidget *tree = fixture_.tree();
    const auto clickOn = [](QAbstractItemView *view, const QRect &row) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    };

    // A click on another file, then Cancel: the highlight goes back to the file shown.
    fixture_.boxAnswer = 2;
    clickOn(list, list->visualItemRect(list->item(1)));
    QCOMPARE(fixture_.boxes.size(), size_t(1));
    QTRY_COMPARE(list->selectedItems(), QList<QListWidgetItem *>{list->item(0)});
    QCOMPARE(list->currentItem(), list->item(0));
    QCOMPARE(fixture_.page<DlgFileManager>()->findChild<QLabel *>(QStringLiteral("label_file_name"))->text(),
             QStringLiteral("a1.dat"));

    // The same in the tree, with the lock shown.
    clickOn(tree, tree->visualItemRect(fixture_.lockItem("b")));
    QCOMPARE(fixture_.boxes.size(), size_t(2));
    QTRY_COMPARE(tree->selectedItems(), QList<QTreeWidgetItem *>{fixture_.lockItem("a")});
    QCOMPARE(fixture_.selectedLock(), fixture_.entry("a"));
    QCOMPARE(fixture_.page<DlgFileManager>()->lock(), fixture_.entry("a"));
    QCOMPARE(view()->data(), QByteArray("A1.dat"));

    // Delete acts on the file highlighted, and asks first naming it and its lock.
    fixture_.boxAnswer = 1;
    clickOnPage("pushButton_file_delete");
    QCOMPARE(fixture_.boxes.size(), size_t(3));
    QCOMPARE(fixture_.boxes[2].text, QStringLiteral("确定要从加密锁%1中删除文件“a1.dat”吗？删除后无法恢复。")
                                         .arg(fixture_.locks().serialNumber("a")));
    QCOMPARE(list->count(), 2);
    QCOMPARE(view()->data(), QByteArray("A1.dat"));
}

void FilePageInWindowTest::contentsShowWholeRowsAtTheWindowsFirstSize_data() {
    QTest::addColumn<qreal>("fontScale");
    QTest::newRow("96 DPI") << qreal(1);
    QTest::newRow("fonts of 192 DPI") << qreal(2);
}

void FilePageInWindowTest::contentsShowWholeRowsAtTheWindowsFirstSize() {
    QFETCH(qreal, fontScale);
    QVERIFY(fixture_.locks().addWithChangedDeveloperPin("a", 1));
    // Rows enough for the view to scroll up and down.
    const QByteArray contents(400, 'x');
    QVERIFY(vksim::edit_lock(vksim::SimDir(qgetenv("VELKOR_SIM_DIR").toStdString()), "a",
                             [&contents](vksim::LockState &state) {
                                 state.fs.files = {{"rows.dat", vksim::kDataFile, 2, 0,
                                                    vksim::Bytes(contents.begin(), contents.end())}};
                                 return vksim::AdminError();
                             })
                .empty());
    const QFont normal = QApplication::font();
    QFont scaled = normal;
    scaled.setPointSizeF(normal.pointSizeF() * fontScale);
    QApplication::setFont(scaled);
    // The first start: no size kept from a window closed before.
    QCOMPARE(SettingsDocument::instance().setSettingValue("config.main_window", ""), 0);
    fixture_.openWindow();
    const bool exposed = QTest::qWaitForWindowExposed(fixture_.window());
    verifyDeveloperPinFromTheTree("a");
    fixture_.window()->findChild<QTabWidget *>(QStringLiteral("tabWidget_main"))->setCurrentIndex(1);
    QCoreApplication::processEvents();
    const int sideways = view()->horizontalScrollBar()->maximum();
    const bool scrollsDown = view()->verticalScrollBar()->isVisible();
    const QSize size = fixture_.window()->size();
    QApplication::setFont(normal);

    QVERIFY(exposed);
    QCOMPARE(view()->data(), contents);
    // Addresses, bytes and their text, without scrolling sideways; never smaller than the form.
    QVERIFY(scrollsDown);
    QCOMPARE(sideways, 0);
    QVERIFY(size.width() >= 1003 && size.height() >= 518);
}

QTEST_MAIN(FilePageInWindowTest)
#include "file_page_in_window_test.moc"

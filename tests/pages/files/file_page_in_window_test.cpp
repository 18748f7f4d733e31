// The file manager page as a tab of the main window: its files appear once the developer PIN is
// verified from the device tree, and file changes show on the basic information page's free capacity.
#include "page_fixture.h"
#include "pages/dlgfilemanager.h"
#include "shell/dialog_runner.h"
#include "wrapper/lock_entry.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

class FilePageInWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void verifyingFromTheTreeListsTheFiles();

private:
    PageFixture fixture_;
};

void FilePageInWindowTest::initTestCase() {
    QVERIFY(fixture_.start());
}

void FilePageInWindowTest::cleanup() {
    QVERIFY(fixture_.finish());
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
    QCOMPARE(files->count(), 0);
    verifyFromTheTree();
    QCOMPARE(files->count(), 1);
    QCOMPARE(files->item(0)->text(), QStringLiteral("half.dat"));
}

QTEST_MAIN(FilePageInWindowTest)
#include "file_page_in_window_test.moc"

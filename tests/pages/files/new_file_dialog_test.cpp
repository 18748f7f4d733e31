// The new file dialog alone: what it refuses, in which order, and what it hands back.
#include "pages/files/dlgnewlockfile.h"
#include "shell/message_box.h"

#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCodec>
#include <QtTest>

class NewFileDialogTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void formAndValidator();
    void checks_data();
    void checks();
    void cancelRejects();

private:
    // Finds a line edit in the dialog built by init, by its object name.
    QLineEdit *edit(const char *name) const { return dialog_->findChild<QLineEdit *>(QLatin1String(name)); }
    // Uses setText, which Qt does not pass through a line edit's validator. Rows can therefore
    // hand the dialog's own checks text that the validator would refuse, such as 0 or 4294967296.
    void enter(const QString &name, const QString &size) {
        edit("lineEdit_name")->setText(name);
        edit("lineEdit_size")->setText(size);
    }
    void confirm() { dialog_->findChild<QPushButton *>(QStringLiteral("pushButton_ok"))->click(); }

    std::unique_ptr<DlgNewLockFile> dialog_;
    // Texts of every message box the dialog asked for during the current test, in order.
    QStringList boxes_;
};

void NewFileDialogTest::init() {
    // checks switches the locale codec for each row, so every test starts again from UTF-8.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    boxes_.clear();
    // Records the text and answers 0 at once, so no modal box blocks the test.
    setMessageBoxHook([this](const MessageBoxRequest &request) {
        boxes_ << request.text;
        return 0;
    });
    dialog_ = std::make_unique<DlgNewLockFile>();
    // The only existing file, named in capitals, for the duplicate-name rows.
    LockFileEntry existing{QStringLiteral("ABC"), {}};
    dialog_->setExistingFiles({existing});
}

void NewFileDialogTest::cleanup() {
    dialog_.reset();
    setMessageBoxHook(nullptr);
}

void NewFileDialogTest::formAndValidator() {
    // Checks the form as built: a 16-character name limit, sizes from 1 to 1215752191, and
    // read-only access chosen by default.
    QCOMPARE(dialog_->windowTitle(), QStringLiteral("新建文件信息"));
    QCOMPARE(edit("lineEdit_name")->maxLength(), 16);
    const auto *validator = qobject_cast<const QIntValidator *>(edit("lineEdit_size")->validator());
    QVERIFY(validator != nullptr);
    QCOMPARE(validator->bottom(), 1);
    QCOMPARE(validator->top(), 1215752191);
    QVERIFY(dialog_->findChild<QRadioButton *>(QStringLiteral("radioButton_readonly"))->isChecked());
    // Typing goes through the validator: letters and a size past the top do not get in.
    edit("lineEdit_size")->setFocus();
    QTest::keyClicks(edit("lineEdit_size"), QStringLiteral("12a34"));
    QCOMPARE(edit("lineEdit_size")->text(), QStringLiteral("1234"));
    edit("lineEdit_size")->clear();
    // Eleven digits would exceed the validator's top, so the last keystroke is refused and ten
    // digits remain.
    QTest::keyClicks(edit("lineEdit_size"), QStringLiteral("12157521919"));
    QCOMPARE(edit("lineEdit_size")->text(), QStringLiteral("1215752191"));
}

// The rows also fix the order of the checks, and only the first refusal is shown. An empty name is
// reported even when the size is empty too. A bad size is reported before a duplicate name.
void NewFileDialogTest::checks_data() {
    QTest::addColumn<QByteArray>("codec");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("refusal"); // empty: accepted
    const QString eightHanzi = QStringLiteral("\u6570\u636e\u6587\u4ef6\u6570\u636e\u6587\u4ef6");
    QTest::newRow("ok") << QByteArray("UTF-8") << "data.bin"
                        << "100"
                        << "";
    QTest::newRow("largest size") << QByteArray("UTF-8") << "data.bin"
                                  << "1215752191"
                                  << "";
    QTest::newRow("empty name") << QByteArray("UTF-8") << ""
                                << ""
                                << "请输入文件名！";
    QTest::newRow("16 bytes") << QByteArray("UTF-8") << "sixteen-bytes.qm"
                              << "1"
                              << "";
    // Name length counts bytes in the locale codec, not letters. Sixteen letters ending in é,
    // which takes two bytes in UTF-8, make 17 bytes.
    QTest::newRow("17 bytes in 16 letters")
        << QByteArray("UTF-8") << QStringLiteral("fifteen-bytes.q\u00e9") << "1"
        << "文件名最大长度为16个字符！";
    // Each of these letters is two bytes in GBK, so eight of them make exactly 16 and nine make
    // 18. In UTF-8 the same eight letters take three bytes each, 24 in all.
    QTest::newRow("8 double-byte letters") << QByteArray("GBK") << eightHanzi << "1"
                                           << "";
    QTest::newRow("9 double-byte letters")
        << QByteArray("GBK") << eightHanzi + QStringLiteral("\u6587") << "1"
        << "文件名最大长度为16个字符！";
    QTest::newRow("the same 8 letters in UTF-8") << QByteArray("UTF-8") << eightHanzi << "1"
                                                 << "文件名最大长度为16个字符！";
    QTest::newRow("empty size") << QByteArray("UTF-8") << "a"
                                << ""
                                << "请输入有效的文件大小！";
    QTest::newRow("size 0") << QByteArray("UTF-8") << "a"
                            << "0"
                            << "请输入有效的文件大小！";
    QTest::newRow("size beyond 32 bits") << QByteArray("UTF-8") << "a"
                                         << "4294967296"
                                         << "请输入有效的文件大小！";
    // abc matches the existing ABC, so names are compared without regard to case.
    QTest::newRow("taken but for case") << QByteArray("UTF-8") << "abc"
                                        << "1"
                                        << "文件已存在！";
    QTest::newRow("size judged before the name is looked up") << QByteArray("UTF-8") << "abc"
                                                              << "0"
                                                              << "请输入有效的文件大小！";
}

void NewFileDialogTest::checks() {
    QFETCH(QByteArray, codec);
    QFETCH(QString, name);
    QFETCH(QString, size);
    QFETCH(QString, refusal);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName(codec));
    enter(name, size);
    // Read-write is chosen so that accepted rows show the dialog hands back the chosen right, not
    // the default one.
    dialog_->findChild<QRadioButton *>(QStringLiteral("radioButton_readwrite"))->setChecked(true);
    confirm();
    if (refusal.isEmpty()) {
        QVERIFY(boxes_.isEmpty());
        QCOMPARE(dialog_->result(), int(QDialog::Accepted));
        QCOMPARE(dialog_->name(), name);
        QCOMPARE(dialog_->sizeText(), size);
        QCOMPARE(int(dialog_->accessRight()), VK_ACCESS_READ_WRITE);
    } else {
        // Exactly one box appears, with the expected text, and the dialog's result stays Rejected.
        QCOMPARE(boxes_, QStringList{refusal});
        QCOMPARE(dialog_->result(), int(QDialog::Rejected));
    }
}

// OK with the defaults accepts the dialog and reports read-only access. Pressing Cancel afterwards
// sets the result back to Rejected.
void NewFileDialogTest::cancelRejects() {
    enter(QStringLiteral("a"), QStringLiteral("1"));
    confirm();
    QCOMPARE(dialog_->result(), int(QDialog::Accepted));
    QCOMPARE(int(dialog_->accessRight()), VK_ACCESS_READ_ONLY);
    dialog_->findChild<QPushButton *>(QStringLiteral("pushButton_cancel"))->click();
    QCOMPARE(dialog_->result(), int(QDialog::Rejected));
}

QTEST_MAIN(NewFileDialogTest)
#include "new_file_dialog_test.moc"

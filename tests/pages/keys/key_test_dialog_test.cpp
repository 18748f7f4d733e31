// The key test dialog and its three pages on a simulated lock holding keys made here with OpenSSL:
// what goes to the lock (read from its transcript), what comes back (checked against OpenSSL
// computing on its own) and what the developer is told.
#include "pages/keys/dlgfilealghencrydecrypt.h"
#include "pages/keys/dlgfilealghhmac.h"
#include "pages/keys/dlgfilealghsignverify.h"
#include "pages/keys/dlgfiledataalghtest.h"
#include "shell/dialog_runner.h"
#include "shell/file_dialog.h"
#include "shell/lock_list_hold.h"
#include "shell/message_box.h"
#include "shell/status_texts.h"
#include "shell/text_table.h"
#include "sim/sim_admin.h"
#include "test_keys.h"
#include "test_locks.h"
#include "widgets/qhexedit.h"
#include "wrapper/lock_list.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

namespace {

// The pages start with this sample in their views, as the tests below check. Its 32 bytes are two
// whole AES blocks, so encryption without padding works on it and aes128 can recompute the result.
constexpr char kSample[] = "01234567890123456789012345678901";
// User PIN verified on both locks in initTestCase; listing files and using keys wait for that
// verification.
constexpr char kUserPin[] = "27182818";
// Key files in the order they are stored on lock a. The combo box must list exactly these, in this
// order, and skip the data file stored between them.
const QStringList kKeyFiles = {QStringLiteral("aes128.qms"),  QStringLiteral("rsa2048.qmp"),
                               QStringLiteral("rsa2048.qmv"), QStringLiteral("ecc256.qmp"),
                               QStringLiteral("ecc256.qmv"),  QStringLiteral("hmac.qmh")};

// Converts between testkeys byte vectors and QByteArray, copying the bytes unchanged in either
// direction.
QByteArray bytesOf(const testkeys::Bytes &bytes) {
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), static_cast<int>(bytes.size()));
}

testkeys::Bytes vectorOf(const QByteArray &bytes) {
    return testkeys::Bytes(bytes.begin(), bytes.end());
}

// Fresh random bytes from OpenSSL. If OpenSSL fails, qFatal ends the whole run instead of letting
// a test use zeros.
QByteArray randomBytes(int count) {
    QByteArray bytes(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), count) != 1) {
        qFatal("OpenSSL has no random bytes");
    }
    return bytes;
}

// OpenSSL's AES-128 over a whole message, no padding; CBC when an IV is given.
QByteArray aes128(const QByteArray &key, const QByteArray &iv, const QByteArray &input) {
    // The unique_ptr frees the context on return. With padding off, the output is exactly the
    // input's size and only EncryptUpdate runs, so the input must be whole 16-byte blocks;
    // kSample's 32 bytes make two.
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    QByteArray out(input.size(), '\0');
    int length = 0;
    EVP_EncryptInit_ex(ctx.get(), iv.isEmpty() ? EVP_aes_128_ecb() : EVP_aes_128_cbc(), nullptr,
                       reinterpret_cast<const unsigned char *>(key.constData()),
                       iv.isEmpty() ? nullptr : reinterpret_cast<const unsigned char *>(iv.constData()));
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &length,
                      reinterpret_cast<const unsigned char *>(input.constData()), input.size());
    return out;
}

// SHA-256 yields 32 bytes, so out is sized to 32 before HMAC fills it.
QByteArray hmacSha256(const QByteArray &key, const QByteArray &data) {
    QByteArray out(32, '\0');
    HMAC(EVP_sha256(), key.constData(), key.size(), reinterpret_cast<const unsigned char *>(data.constData()),
         static_cast<size_t>(data.size()), reinterpret_cast<unsigned char *>(out.data()), nullptr);
    return out;
}

// Directory of the simulated locks, taken from VELKOR_SIM_DIR. Both edit_lock and read_transcript
// work in it.
vksim::SimDir simDir() {
    return vksim::SimDir(qgetenv("VELKOR_SIM_DIR").toStdString());
}

// A key-operation command as the lock's transcript shows it.
struct SentCommand {
    // Opcode parsed from the transcript's hex string; payload holds the hex-decoded bytes.
    int opcode;
    QByteArray payload;
};

} // namespace

class KeyTestDialogTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void listsTheKeyFilesOfItsOwnCopy();
    void deviceChangesWaitWhileItRuns();
    void escapeOnAPageClosesTheDialog();
    void lockWithoutKeyFilesOffersNoneAndTheLockJudges();
    void choicesShowTheirSettings();
    void cbcNeedsAWholeVector_data();
    void cbcNeedsAWholeVector();
    void viewsShowWholeRowsAtTheirFirstSize_data();
    void viewsShowWholeRowsAtTheirFirstSize();
    void opensWithinTheScreenWhateverItsFonts();
    void resultMovedThroughExportAndImportDecrypts_data();
    void resultMovedThroughExportAndImportDecrypts();
    void randomVectorIsTheStartOfAUuidsText();
    void importedVectorIsCutOrExtendedTo16Bytes_data();
    void importedVectorIsCutOrExtendedTo16Bytes();
    void signatureVerifiesOutsideAndFailsAfterAChange_data();
    void signatureVerifiesOutsideAndFailsAfterAChange();
    void hashChoiceGoesToTheLock_data();
    void hashChoiceGoesToTheLock();
    void hmacIsOpenSslsAndExportsAsBytes();
    void failedImportsAndExportsChangeNothing_data();
    void failedImportsAndExportsChangeNothing();
    void textsFollowTheLanguage();

private:
    // A dialog on the lock with the key file chosen.
    std::unique_ptr<DlgFileDataAlghTest> openDialog(LockEntry *lock, const QString &keyFile = QString());
    // First child of that page type anywhere below the dialog. Each page type sits once, in its
    // own tab.
    template <typename Page> Page *page() const { return dialog_->findChild<Page *>(); }
    // A failing QVERIFY2 returns only from this helper, but the failure is still recorded for the
    // running test.
    template <typename Page> void click(const char *button) const {
        QPushButton *found = page<Page>()->template findChild<QPushButton *>(QLatin1String(button));
        QVERIFY2(found != nullptr, button);
        found->click();
    }
    // The hex view placed inside the named host widget of that page.
    template <typename Page> QHexEdit *view(const char *host) const {
        return page<Page>()
            ->template findChild<QWidget *>(QLatin1String(host))
            ->template findChild<QHexEdit *>();
    }
    // Picks a key file in the dialog's combo box and checks that the dialog reports it as the
    // current one.
    void choose(const QString &keyFile);
    // Builds a path in the temporary directory. The file is written only when contents is not
    // null, so the default gives a path with no file yet, while QByteArray("") writes an empty
    // file.
    QString fileAt(const QString &name, const QByteArray &contents = QByteArray()) const;
    QByteArray fileBytes(const QString &path) const;
    // The key commands lock "a" received since the last call.
    std::vector<SentCommand> sent();
    QString lastBox() const { return boxes_.isEmpty() ? QString() : boxes_.last(); }
    // Expected failure box: the operation's text, then the code as eight zero-padded hex digits,
    // then the status text loaded for statusName.
    static QString failureText(const QString &operation, uint32_t code, const char *statusName);

    TestLocks locks_;
    LockList list_;
    LockEntry *lockA_ = nullptr;
    LockEntry *lockB_ = nullptr;
    // Key bytes stored on lock a, kept so that OpenSSL can recompute the lock's results.
    QByteArray aesKey_;
    QByteArray hmacKey_;
    QTemporaryDir files_;
    // The dialog under test. Reassigning or resetting it destroys the previous dialog.
    std::unique_ptr<DlgFileDataAlghTest> dialog_;
    QStringList boxes_;
    // Set once any box appears while an override cursor is active. It is never cleared, and every
    // cleanup checks it.
    bool boxUnderWaitCursor_ = false;
    // Set when a file dialog is requested with a caption, a start directory or a filter. Like the
    // cursor flag, it is never cleared.
    bool fileDialogWithArguments_ = false;
    // Path the file dialog hook returns; an empty path stands for a cancelled dialog.
    QString fileAnswer_;
};

// Status texts are loaded in Chinese here because the failure boxes quote them. Keys are random
// for each run, so results match only if the lock really used the stored keys.
void KeyTestDialogTest::initTestCase() {
    QVERIFY(locks_.isReady());
    QVERIFY(files_.isValid());
    QCOMPARE(StatusTexts::instance().loadStatusTexts(VELKOR_ERRORCODE_XML, "zh-cn"), 0);
    aesKey_ = randomBytes(16);
    hmacKey_ = randomBytes(32);
    QVERIFY(locks_.add("a", 0x1234));
    QVERIFY(locks_.add("b", 0x1234));
    const auto keyFile = [](const QString &name, const QByteArray &contents) {
        return vksim::LockFileEntry{name.toStdString(), vksim::kKeyFile, 0, 0,
                                    vksim::Bytes(contents.begin(), contents.end())};
    };
    const vksim::LockFileEntry dataFile{"demo.dat", vksim::kDataFile, 2, 0, vksim::Bytes(32, 7)};
    // Replaces lock a's file list with the six key files in kKeyFiles order and the data file
    // second. The AES and HMAC keys are stored raw, the RSA keys as PEM, and the EC private key as
    // DER.
    const vksim::AdminError error = vksim::edit_lock(simDir(), "a", [&](vksim::LockState &state) {
        state.fs.files = {keyFile(kKeyFiles[0], aesKey_),
                          dataFile,
                          keyFile(kKeyFiles[1], bytesOf(testkeys::rsa2048().private_pem)),
                          keyFile(kKeyFiles[2], bytesOf(testkeys::rsa2048().public_pem)),
                          keyFile(kKeyFiles[3], bytesOf(testkeys::ec_p256().private_der)),
                          keyFile(kKeyFiles[4], bytesOf(testkeys::ec_p256().public_pem)),
                          keyFile(kKeyFiles[5], hmacKey_)};
        return vksim::AdminError();
    });
    QVERIFY2(error.empty(), error.c_str());
    // Lock b gets only the data file, for the test of a lock that has no key files.
    QVERIFY(vksim::edit_lock(simDir(), "b", [&](vksim::LockState &state) {
                state.fs.files = {dataFile};
                return vksim::AdminError();
            }).empty());

    // The list is built after the edits so its entries see both locks; each lock is then found by
    // its serial number.
    QCOMPARE(list_.build(), 0u);
    lockA_ = list_.findBySerialNumber(locks_.serialNumber("a"));
    lockB_ = list_.findBySerialNumber(locks_.serialNumber("b"));
    QVERIFY(lockA_ != nullptr && lockB_ != nullptr);
    // Files are listed and keys used once the user PIN is verified.
    for (LockEntry *lock : {lockA_, lockB_}) {
        QCOMPARE(vk_verify_pin(lock->handle(), VK_PIN_USER, kUserPin), 0u);
        QCOMPARE(lock->reloadFiles(), 0u);
    }

    // Answers each box at once and remembers whether a wait cursor was still active when it came;
    // cleanup fails on that.
    setMessageBoxHook([this](const MessageBoxRequest &request) {
        boxes_.append(request.text);
        boxUnderWaitCursor_ = boxUnderWaitCursor_ || QApplication::overrideCursor() != nullptr;
        return 0;
    });
    setFileDialogHook([this](const FileDialogRequest &request) {
        // Always an empty caption, no start directory, no filter.
        fileDialogWithArguments_ = fileDialogWithArguments_ || !request.caption.isEmpty() ||
                                   !request.directory.isEmpty() || !request.filter.isEmpty();
        return fileAnswer_;
    });
}

// Calling sent() drains lock a's transcript, so each test reads only its own commands.
void KeyTestDialogTest::init() {
    boxes_.clear();
    fileAnswer_.clear();
    sent();
}

void KeyTestDialogTest::cleanup() {
    dialog_.reset();
    QVERIFY(!boxUnderWaitCursor_);
    QVERIFY(!fileDialogWithArguments_);
}

void KeyTestDialogTest::cleanupTestCase() {
    setMessageBoxHook(nullptr);
    setFileDialogHook(nullptr);
}

// Without a key file name, the combo box keeps its first entry, which is aes128.qms on lock a, as
// listsTheKeyFilesOfItsOwnCopy checks.
std::unique_ptr<DlgFileDataAlghTest> KeyTestDialogTest::openDialog(LockEntry *lock, const QString &keyFile) {
    auto dialog = std::make_unique<DlgFileDataAlghTest>(nullptr, *lock);
    if (!keyFile.isEmpty()) {
        dialog->findChild<QComboBox *>(QStringLiteral("comboBox_key_file"))->setCurrentText(keyFile);
    }
    return dialog;
}

void KeyTestDialogTest::choose(const QString &keyFile) {
    dialog_->findChild<QComboBox *>(QStringLiteral("comboBox_key_file"))->setCurrentText(keyFile);
    QCOMPARE(dialog_->getCurKeyFileName(), keyFile);
}

QString KeyTestDialogTest::fileAt(const QString &name, const QByteArray &contents) const {
    const QString path = files_.filePath(name);
    if (!contents.isNull()) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size()) {
            qFatal("cannot write %s", qPrintable(path));
        }
    }
    return path;
}

// A file that cannot be opened, missing or not, reads as empty.
QByteArray KeyTestDialogTest::fileBytes(const QString &path) const {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::vector<SentCommand> KeyTestDialogTest::sent() {
    std::string transcript;
    // An error only warns, so a test sees whatever commands were parsed and fails on their count
    // instead.
    const vksim::AdminError error = vksim::read_transcript(simDir(), "a", true, transcript);
    if (!error.empty()) {
        qWarning("transcript: %s", error.c_str());
    }
    std::vector<SentCommand> commands;
    // Each line holds one JSON command. A blank line gives an empty object and opcode 0, which the
    // range check drops.
    for (const QByteArray &line : QByteArray::fromStdString(transcript).split('\n')) {
        const QJsonObject command = QJsonDocument::fromJson(line).object();
        const int opcode = command.value(QStringLiteral("opcode")).toString().toInt(nullptr, 16);
        // Only opcodes 0x51 to 0x57 are kept, so other commands in the transcript do not shift the
        // counts the tests compare.
        if (opcode >= 0x51 && opcode <= 0x57) {
            commands.push_back({opcode, QByteArray::fromHex(
                                            command.value(QStringLiteral("payload")).toString().toLatin1())});
        }
    }
    return commands;
}

// For code 0x02002003, the middle part reads 错误码: 0x02002003( followed by the status text and )！.
// The arg call pads the number to eight hex digits with zeros.
QString KeyTestDialogTest::failureText(const QString &operation, uint32_t code, const char *statusName) {
    const QString statusText = QString::fromStdString(StatusTexts::instance().errorTextByName(statusName));
    return operation +
           QStringLiteral("错误码: 0x%1(%2)！").arg(code, 8, 16, QLatin1Char('0')).arg(statusText);
}

void KeyTestDialogTest::listsTheKeyFilesOfItsOwnCopy() {
    // Built from a copy that goes at once: the dialog and its pages keep copies of their own.
    auto copy = std::make_unique<LockEntry>(*lockA_);
    dialog_ = std::make_unique<DlgFileDataAlghTest>(nullptr, *copy);
    copy.reset();
    // current() points at the open dialog and returns to null once that dialog is destroyed, as
    // the end of this test checks.
    QCOMPARE(DlgFileDataAlghTest::current(), dialog_.get());

    auto *keyFiles = dialog_->findChild<QComboBox *>(QStringLiteral("comboBox_key_file"));
    QStringList listed;
    for (int i = 0; i < keyFiles->count(); ++i) {
        listed.append(keyFiles->itemText(i));
    }
    QCOMPARE(listed, kKeyFiles); // in the lock's order, without demo.dat
    // The first listed key file is the one chosen at the start.
    QCOMPARE(dialog_->getCurKeyFileName(), kKeyFiles[0]);

    auto *tabs = dialog_->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(tabs->tabText(0), QStringLiteral("签名/验签测试"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("加密/解密测试"));
    QCOMPARE(tabs->tabText(2), QStringLiteral("HMAC测试"));
    // Each page scrolls in its tab.
    QVERIFY(tabs->widget(0)->findChild<DlgFileAlghSignVerify *>() != nullptr);
    QVERIFY(tabs->widget(1)->findChild<DlgFileAlghEncryDecrypt *>() != nullptr);
    QVERIFY(tabs->widget(2)->findChild<DlgFileAlghHmac *>() != nullptr);
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(dialog_->windowTitle(), QStringLiteral("密钥测试"));
    // A real dialog window with minimize, maximize and close buttons.
    QCOMPARE(dialog_->windowType(), Qt::Dialog);
    const Qt::WindowFlags flags = dialog_->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint) && flags.testFlag(Qt::WindowMaximizeButtonHint) &&
            flags.testFlag(Qt::WindowCloseButtonHint));

    // The pages compute with the key file chosen when the button is pressed.
    choose(QStringLiteral("hmac.qmh"));
    click<DlgFileAlghHmac>("pushButton_test_sign");
    QCOMPARE(lastBox(), QStringLiteral("计算成功！"));
    dialog_.reset();
    QVERIFY(DlgFileDataAlghTest::current() == nullptr);
}

void KeyTestDialogTest::deviceChangesWaitWhileItRuns() {
    // Its copies share the entry's handle, which following a device change could close.
    bool followed = false;
    // Starts true so the check shows the hook actually recorded the state.
    bool followedWhileOpen = true;
    dialog_ = openDialog(lockA_);
    // The hook stands in for running the dialog. Inside it, a follow-up is queued and events are
    // processed, and that follow-up must not run while the dialog is up. The hook then rejects the
    // dialog.
    setDialogHook([&](QDialog &) {
        followWhenLockListFree([&followed]() { followed = true; });
        QCoreApplication::processEvents();
        followedWhileOpen = followed;
        return int(QDialog::Rejected);
    });
    runDialog(*dialog_);
    setDialogHook(nullptr);
    QVERIFY(!followedWhileOpen);
    // From the event loop, once the code that ran the dialog has returned there.
    QVERIFY(!followed);
    // QTRY_VERIFY spins the event loop until the follow-up runs or the timeout passes.
    QTRY_VERIFY(followed);
}

void KeyTestDialogTest::escapeOnAPageClosesTheDialog() {
    dialog_ = openDialog(lockA_);
    dialog_->show();
    auto *tabs = dialog_->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    // Escape hides the whole dialog, so the dialog is shown again before each tab.
    for (int tab = 0; tab < tabs->count(); ++tab) {
        dialog_->show();
        tabs->setCurrentIndex(tab);
        QWidget *page = tabs->widget(tab)->findChild<QDialog *>();
        // The key goes to the page's own QDialog inside the tab. The outer dialog must still
        // close, rejected, while the page itself stays shown.
        QTest::keyClick(page, Qt::Key_Escape);
        QVERIFY(!dialog_->isVisible());
        QCOMPARE(dialog_->result(), int(QDialog::Rejected));
        QVERIFY(!page->isHidden()); // still there when the dialog opens again
    }
}

void KeyTestDialogTest::lockWithoutKeyFilesOffersNoneAndTheLockJudges() {
    // Lock b holds only a data file, so the combo box is empty and the current name is empty.
    dialog_ = openDialog(lockB_);
    QCOMPARE(dialog_->findChild<QComboBox *>(QStringLiteral("comboBox_key_file"))->count(), 0);
    QCOMPARE(dialog_->getCurKeyFileName(), QString());
    const QByteArray before = view<DlgFileAlghSignVerify>("widget_sign_hexEdit_2")->data();
    // The dialog does not refuse on its own. The box quotes code 0x02002003 and the status text
    // for VK_ERROR_FILE_NAME_LEN, and the signature view keeps what it held.
    click<DlgFileAlghSignVerify>("pushButton_test_sign");
    QCOMPARE(boxes_,
             QStringList{failureText(QStringLiteral("签名失败！"), 0x02002003, "VK_ERROR_FILE_NAME_LEN")});
    QCOMPARE(view<DlgFileAlghSignVerify>("widget_sign_hexEdit_2")->data(), before);
}

void KeyTestDialogTest::choicesShowTheirSettings() {
    dialog_ = openDialog(lockA_);
    auto *page = this->page<DlgFileAlghEncryDecrypt>();
    const auto shown = [page](const char *name) {
        return !page->findChild<QWidget *>(QLatin1String(name))->isHidden();
    };
    const auto radio = [page](const char *name) {
        return page->findChild<QRadioButton *>(QLatin1String(name));
    };
    // Defaults are symmetric, ECB and PKCS padding. ECB shows the mode group without the vector
    // details, and the padding group shows only for RSA.
    QVERIFY(radio("radioButton_sym_encrypt")->isChecked() && radio("radioButton_ECB")->isChecked() &&
            radio("radioButton_pad_pkcs")->isChecked());
    QVERIFY(shown("widget_CBC") && !shown("widget_CBC_detail") && !shown("widget_padding"));
    QCOMPARE(view<DlgFileAlghEncryDecrypt>("widget_iv")->data(), QByteArray());
    QCOMPARE(view<DlgFileAlghEncryDecrypt>("widget_hexEdit_input")->data(), QByteArray(kSample));
    QCOMPARE(view<DlgFileAlghEncryDecrypt>("widget_hexEdit_output")->data(), QByteArray(kSample));

    // Each click changes which groups show, and switching back restores the visibility of the
    // defaults.
    radio("radioButton_CBC")->click();
    QVERIFY(shown("widget_CBC") && shown("widget_CBC_detail") && !shown("widget_padding"));
    radio("radioButton_rsa_encrypt")->click();
    QVERIFY(!shown("widget_CBC") && shown("widget_padding"));
    radio("radioButton_sym_encrypt")->click();
    radio("radioButton_ECB")->click();
    QVERIFY(shown("widget_CBC") && !shown("widget_CBC_detail") && !shown("widget_padding"));
}

// Only rows that pick CBC should send CBC; ECB sends ECB even when the view holds a full vector.
void KeyTestDialogTest::cbcNeedsAWholeVector_data() {
    QTest::addColumn<bool>("cbcChecked");
    QTest::addColumn<int>("ivBytes");
    QTest::addColumn<bool>("cbcSent");
    QTest::newRow("CBC, 16-byte vector") << true << 16 << true;
    QTest::newRow("ECB, 16-byte vector") << false << 16 << false;
    QTest::newRow("ECB, no vector") << false << 0 << false;
}

void KeyTestDialogTest::cbcNeedsAWholeVector() {
    QFETCH(bool, cbcChecked);
    QFETCH(int, ivBytes);
    QFETCH(bool, cbcSent);
    dialog_ = openDialog(lockA_, QStringLiteral("aes128.qms"));
    auto *page = this->page<DlgFileAlghEncryDecrypt>();
    page->findChild<QRadioButton *>(QLatin1String(cbcChecked ? "radioButton_CBC" : "radioButton_ECB"))
        ->click();
    // Takes the left part of the 17-byte string: 16 gives fedcba9876543210, and 0 gives an empty
    // vector.
    const QByteArray iv = QByteArray("fedcba9876543210x").left(ivBytes);
    view<DlgFileAlghEncryDecrypt>("widget_iv")->setData(iv);

    // CBC with a vector of any other length is refused, encrypting or decrypting, before
    // anything is sent: it would go out as ECB and read as CBC's result.
    for (const int refusedBytes : {0, 15, 17}) {
        // The refused lengths are tried only in CBC rows, since ECB ignores the vector.
        if (!cbcChecked) {
            break;
        }
        view<DlgFileAlghEncryDecrypt>("widget_iv")
            ->setData(QByteArray("fedcba9876543210x").left(refusedBytes));
        click<DlgFileAlghEncryDecrypt>("pushButton_test_encrypt");
        click<DlgFileAlghEncryDecrypt>("pushButton_test_decrypt");
        const QString refusal = QStringLiteral("CBC模式需要16字节的初始向量！");
        QCOMPARE(boxes_, (QStringList{refusal, refusal}));
        QVERIFY(sent().empty());
        // The output still shows the sample, so nothing from a refused run reached the view.
        QCOMPARE(view<DlgFileAlghEncryDecrypt>("widget_hexEdit_output")->data(), QByteArray(kSample));
        boxes_.clear();
    }
    // Restores the row's own vector after the refused lengths.
    view<DlgFileAlghEncryDecrypt>("widget_iv")->setData(iv);

    click<DlgFileAlghEncryDecrypt>("pushButton_test_encrypt");
    QCOMPARE(boxes_, QStringList{QStringLiteral("加密成功！")});
    const std::vector<SentCommand> commands = sent();
    QCOMPARE(commands.size(), size_t(1));
    // Exactly one encryption command is sent. Its first payload byte is the mode, and bytes 8 to
    // 23 are the vector; in ECB they are zeros even though the view holds 16 bytes.
    QCOMPARE(commands[0].opcode, 0x51);
    QCOMPARE(int(commands[0].payload[0]), cbcSent ? VK_MODE_CBC : VK_MODE_ECB);
    QCOMPARE(commands[0].payload.mid(8, 16), cbcSent ? iv : QByteArray(16, '\0'));
    // The result must equal OpenSSL's AES-128 with the same key. Passing an empty vector makes
    // aes128 use ECB.
    QCOMPARE(view<DlgFileAlghEncryDecrypt>("widget_hexEdit_output")->data(),
             aes128(aesKey_, cbcSent ? iv : QByteArray(), kSample));
}

void KeyTestDialogTest::viewsShowWholeRowsAtTheirFirstSize_data() {
    // The fonts are scaled, not the screen; a factor of 2 doubles every point size.
    QTest::addColumn<qreal>("fontScale");
    QTest::newRow("96 DPI") << qreal(1);
    QTest::newRow("fonts of 192 DPI") << qreal(2);
}

void KeyTestDialogTest::viewsShowWholeRowsAtTheirFirstSize() {
    QFETCH(qreal, fontScale);
    const QFont normal = QApplication::font();
    QFont scaled = normal;
    scaled.setPointSizeF(normal.pointSizeF() * fontScale);
    // The font is set application-wide before the dialog is built, so the dialog's first layout
    // uses it.
    QApplication::setFont(scaled);
    dialog_ = openDialog(lockA_);
    auto *encryption = page<DlgFileAlghEncryDecrypt>();
    encryption->findChild<QRadioButton *>(QStringLiteral("radioButton_CBC"))->click();
    // Choosing CBC shows the vector strip, and the random button fills it with 16 bytes.
    click<DlgFileAlghEncryDecrypt>("pushButton_iv_random");
    dialog_->show();
    // Every result is kept and checked only after the font is restored. A failing check therefore
    // never leaves the scaled font in place for later tests.
    const bool exposed = QTest::qWaitForWindowExposed(dialog_.get());
    // Each tab as it first shows: no view scrolls sideways, so the text column shows whole, and
    // the vector's strip shows all its 16 bytes in one row.
    QStringList cut;
    auto *tabs = dialog_->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    for (int tab = 0; tab < tabs->count(); ++tab) {
        tabs->setCurrentIndex(tab);
        QCoreApplication::processEvents();
        for (QHexEdit *view : tabs->widget(tab)->findChildren<QHexEdit *>()) {
            // A horizontal scroll maximum above zero means the view would scroll sideways, so its
            // host's name is recorded.
            if (view->horizontalScrollBar()->maximum() > 0) {
                cut << view->parentWidget()->objectName();
            }
        }
    }
    QHexEdit *iv = view<DlgFileAlghEncryDecrypt>("widget_iv");
    // The viewport height is the space left for rows. The whole view's height is only printed if
    // the check fails.
    const int ivRows = iv->viewport()->height();
    const int ivHeight = iv->height();
    QApplication::setFont(normal);

    QVERIFY(exposed);
    QCOMPARE(cut, QStringList());
    QCOMPARE(iv->data().size(), 16);
    // One row, as tall as the view's font needs.
    QVERIFY2(ivRows >= QFontMetrics(iv->font()).height(), qPrintable(QString::number(ivHeight)));
}

void KeyTestDialogTest::opensWithinTheScreenWhateverItsFonts() {
    const QFont normal = QApplication::font();
    QFont large = normal;
    // Five times the normal font makes the dialog ask for more than the screen, as the first check
    // confirms. Its frame must still open inside the screen's available area.
    large.setPointSizeF(normal.pointSizeF() * 5);
    QApplication::setFont(large);
    dialog_ = openDialog(lockA_);
    dialog_->show();
    const bool exposed = QTest::qWaitForWindowExposed(dialog_.get());
    const QSize asked = dialog_->sizeHint();
    const QRect opened = dialog_->frameGeometry();
    QApplication::setFont(normal);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY(exposed);
    QVERIFY(asked.width() > area.width() || asked.height() > area.height());
    QVERIFY(area.contains(opened));
}

// Each row pairs a key for encrypting with one for decrypting. For RSA, the .qmv file holds the
// public PEM and the .qmp file the private one, as initTestCase stored them.
void KeyTestDialogTest::resultMovedThroughExportAndImportDecrypts_data() {
    QTest::addColumn<bool>("symmetric");
    QTest::addColumn<bool>("cbc");
    QTest::addColumn<bool>("pkcs");
    QTest::addColumn<QString>("encryptKey");
    QTest::addColumn<QString>("decryptKey");
    QTest::addColumn<QByteArray>("plaintext");
    const QByteArray text = QByteArrayLiteral("A freshly provisioned lock, tested block by block...");
    QTest::newRow("AES ECB") << true << false << true << QStringLiteral("aes128.qms")
                             << QStringLiteral("aes128.qms") << randomBytes(4000); // in three pieces
    // Both AES sizes are whole 16-byte blocks: 4000 bytes are 250 blocks and 3792 bytes are 237.
    QTest::newRow("AES CBC, random vector") << true << true << true << QStringLiteral("aes128.qms")
                                            << QStringLiteral("aes128.qms") << randomBytes(3792);
    QTest::newRow("RSA PKCS #1") << false << false << true << QStringLiteral("rsa2048.qmv")
                                 << QStringLiteral("rsa2048.qmp") << text;
    // Without padding a whole block below the modulus.
    QTest::newRow("RSA, no padding") << false << false << false << QStringLiteral("rsa2048.qmv")
                                     << QStringLiteral("rsa2048.qmp")
                                     << QByteArray(1, '\0') + randomBytes(255);
}

// The plaintext goes in through a file import, is encrypted, exported, imported back as input and
// decrypted. Each step's box is checked in order at the end, and the decrypted output must equal
// the plaintext.
void KeyTestDialogTest::resultMovedThroughExportAndImportDecrypts() {
    QFETCH(bool, symmetric);
    QFETCH(bool, cbc);
    QFETCH(bool, pkcs);
    QFETCH(QString, encryptKey);
    QFETCH(QString, decryptKey);
    QFETCH(QByteArray, plaintext);
    dialog_ = openDialog(lockA_);
    auto *page = this->page<DlgFileAlghEncryDecrypt>();
    const auto radio = [page](const char *name) {
        page->findChild<QRadioButton *>(QLatin1String(name))->click();
    };
    radio(symmetric ? "radioButton_sym_encrypt" : "radioButton_rsa_encrypt");
    radio(cbc ? "radioButton_CBC" : "radioButton_ECB");
    radio(pkcs ? "radioButton_pad_pkcs" : "radioButton_pad_no");
    // A random vector is set only for CBC, and the same vector stays in the view for the
    // decryption.
    if (cbc) {
        click<DlgFileAlghEncryDecrypt>("pushButton_iv_random");
    }
    // The file dialog hook answers with this path, so the import reads the plaintext file.
    fileAnswer_ = fileAt(QStringLiteral("plain.bin"), plaintext);
    click<DlgFileAlghEncryDecrypt>("pushButton_input_import");

    choose(encryptKey);
    click<DlgFileAlghEncryDecrypt>("pushButton_test_encrypt");
    const QByteArray ciphertext = view<DlgFileAlghEncryDecrypt>("widget_hexEdit_output")->data();
    QVERIFY(ciphertext != plaintext && !ciphertext.isEmpty());
    if (!symmetric && pkcs) { // OpenSSL reads it with the private key
        QCOMPARE(
            bytesOf(testkeys::openssl_rsa_decrypt(testkeys::rsa2048().private_pem, vectorOf(ciphertext))),
            plaintext);
    }
    // A path with no file yet, which the export creates. Because the answer stays the same, the
    // next import reads that file back as input.
    fileAnswer_ = fileAt(QStringLiteral("cipher.bin"));
    click<DlgFileAlghEncryDecrypt>("pushButton_output_export");
    QCOMPARE(fileBytes(fileAnswer_), ciphertext);
    click<DlgFileAlghEncryDecrypt>("pushButton_input_import");

    choose(decryptKey);
    click<DlgFileAlghEncryDecrypt>("pushButton_test_decrypt");
    QCOMPARE(boxes_, (QStringList{QStringLiteral("导入成功！"), QStringLiteral("加密成功！"),
                                  QStringLiteral("导出成功！"), QStringLiteral("导入成功！"),
                                  QStringLiteral("解密成功！")}));
    QCOMPARE(view<DlgFileAlghEncryDecrypt>("widget_hexEdit_output")->data(), plaintext);
}

void KeyTestDialogTest::randomVectorIsTheStartOfAUuidsText() {
    dialog_ = openDialog(lockA_);
    QHexEdit *iv = view<DlgFileAlghEncryDecrypt>("widget_iv");
    // Sixteen characters in lowercase: a brace, eight hex digits, a dash, four hex digits, a dash
    // and one hex digit.
    const QRegularExpression uuidStart(QStringLiteral("^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]$"));
    click<DlgFileAlghEncryDecrypt>("pushButton_iv_random");
    const QByteArray first = iv->data();
    // Pressed a second time so that two consecutive vectors can be compared.
    click<DlgFileAlghEncryDecrypt>("pushButton_iv_random");
    QVERIFY2(uuidStart.match(QString::fromLatin1(first)).hasMatch(), first.constData());
    QVERIFY(uuidStart.match(QString::fromLatin1(iv->data())).hasMatch());
    QVERIFY(iv->data() != first);
    QVERIFY(boxes_.isEmpty());
}

// Longer contents are cut to 16 bytes and shorter ones are extended with zeros. Five bytes gain 11
// zeros, and an empty file gives 16 zeros.
void KeyTestDialogTest::importedVectorIsCutOrExtendedTo16Bytes_data() {
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QByteArray>("vector");
    const QByteArray twenty = QByteArrayLiteral("0123456789abcdefghij");
    QTest::newRow("20 bytes") << twenty << twenty.left(16);
    QTest::newRow("16 bytes") << twenty.left(16) << twenty.left(16);
    QTest::newRow("5 bytes") << twenty.left(5) << twenty.left(5) + QByteArray(11, '\0');
    // QByteArray("") is empty but not null, so fileAt writes an empty file rather than leaving no
    // file.
    QTest::newRow("empty") << QByteArray("") << QByteArray(16, '\0');
}

void KeyTestDialogTest::importedVectorIsCutOrExtendedTo16Bytes() {
    QFETCH(QByteArray, contents);
    QFETCH(QByteArray, vector);
    dialog_ = openDialog(lockA_);
    fileAnswer_ = fileAt(QStringLiteral("iv.bin"), contents);
    click<DlgFileAlghEncryDecrypt>("pushButton_iv_import");
    QCOMPARE(boxes_, QStringList{QStringLiteral("导入成功！")});
    QCOMPARE(view<DlgFileAlghEncryDecrypt>("widget_iv")->data(), vector);
    fileAnswer_ = fileAt(QStringLiteral("iv-out.bin"));
    // The export writes the adjusted 16 bytes, not the contents of the imported file.
    click<DlgFileAlghEncryDecrypt>("pushButton_iv_export");
    QCOMPARE(fileBytes(fileAnswer_), vector);
}

// hashIndex is the position in the combo box: 0 is SHA-1 and 1 is SHA-256, matching the rows of
// hashChoiceGoesToTheLock. digest names the same hash for OpenSSL.
void KeyTestDialogTest::signatureVerifiesOutsideAndFailsAfterAChange_data() {
    QTest::addColumn<QString>("privateKey");
    QTest::addColumn<QString>("publicKey");
    QTest::addColumn<int>("hashIndex");
    QTest::addColumn<QString>("digest");
    QTest::addColumn<QByteArray>("publicPem");
    QTest::newRow("RSA 2048, SHA-256") << QStringLiteral("rsa2048.qmp") << QStringLiteral("rsa2048.qmv") << 1
                                       << QStringLiteral("SHA256") << bytesOf(testkeys::rsa2048().public_pem);
    QTest::newRow("EC P-256, SHA-1") << QStringLiteral("ecc256.qmp") << QStringLiteral("ecc256.qmv") << 0
                                     << QStringLiteral("SHA1") << bytesOf(testkeys::ec_p256().public_pem);
}

void KeyTestDialogTest::signatureVerifiesOutsideAndFailsAfterAChange() {
    QFETCH(QString, privateKey);
    QFETCH(QString, publicKey);
    QFETCH(int, hashIndex);
    QFETCH(QString, digest);
    QFETCH(QByteArray, publicPem);
    // Opened on the public key, which the first verification uses.
    dialog_ = openDialog(lockA_, publicKey);
    page<DlgFileAlghSignVerify>()
        ->findChild<QComboBox *>(QStringLiteral("comboBox_test_hasn_alg"))
        ->setCurrentIndex(hashIndex);
    QHexEdit *data = view<DlgFileAlghSignVerify>("widget_sign_hexEdit_1");
    QHexEdit *signature = view<DlgFileAlghSignVerify>("widget_sign_hexEdit_2");

    // The sample bytes are no signature of themselves.
    click<DlgFileAlghSignVerify>("pushButton_test_verify");
    QCOMPARE(boxes_.takeLast(),
             failureText(QStringLiteral("验签失败!"), 0x0200A017, "VK_ERROR_REQ_IDENTIFY"));

    choose(privateKey);
    click<DlgFileAlghSignVerify>("pushButton_test_sign");
    QCOMPARE(boxes_.takeLast(), QStringLiteral("签名成功！"));
    // OpenSSL must accept the lock's signature of the sample using only the public PEM.
    QVERIFY(testkeys::openssl_verifies(vectorOf(publicPem), digest.toLatin1().constData(), vectorOf(kSample),
                                       vectorOf(signature->data())));

    choose(publicKey);
    click<DlgFileAlghSignVerify>("pushButton_test_verify");
    QCOMPARE(boxes_.takeLast(), QStringLiteral("验签成功！"));
    // Replaces the three '5' characters in the sample, so the data no longer matches the
    // signature. Both the lock and OpenSSL must then reject it.
    data->setData(QByteArray(kSample).replace('5', 'x'));
    click<DlgFileAlghSignVerify>("pushButton_test_verify");
    QCOMPARE(boxes_.takeLast(),
             failureText(QStringLiteral("验签失败!"), 0x0200A017, "VK_ERROR_REQ_IDENTIFY"));
    QVERIFY(!testkeys::openssl_verifies(vectorOf(publicPem), digest.toLatin1().constData(),
                                        vectorOf(data->data()), vectorOf(signature->data())));
}

// index is the position in the combo box, and hash is the value the lock must receive in the first
// payload byte: 1 for SHA-1, 2 for SHA-256, 0 for MD5.
void KeyTestDialogTest::hashChoiceGoesToTheLock_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("hash");
    QTest::newRow("SHA-1") << 0 << 1;
    QTest::newRow("SHA-256") << 1 << 2;
    QTest::newRow("MD5") << 2 << 0;
}

void KeyTestDialogTest::hashChoiceGoesToTheLock() {
    QFETCH(int, index);
    QFETCH(int, hash);
    dialog_ = openDialog(lockA_, QStringLiteral("rsa2048.qmp"));
    auto *hashes =
        page<DlgFileAlghSignVerify>()->findChild<QComboBox *>(QStringLiteral("comboBox_test_hasn_alg"));
    QCOMPARE(hashes->count(), 3);
    hashes->setCurrentIndex(index);
    // Signs, then verifies, in one dialog. The transcript must hold just these two commands, 0x55
    // then 0x56, each carrying the chosen value.
    click<DlgFileAlghSignVerify>("pushButton_test_sign");
    click<DlgFileAlghSignVerify>("pushButton_test_verify");
    QCOMPARE(boxes_, (QStringList{QStringLiteral("签名成功！"), QStringLiteral("验签成功！")}));
    const std::vector<SentCommand> commands = sent();
    QCOMPARE(commands.size(), size_t(2));
    QCOMPARE(commands[0].opcode, 0x55);
    QCOMPARE(commands[1].opcode, 0x56);
    QCOMPARE(int(commands[0].payload[0]), hash);
    QCOMPARE(int(commands[1].payload[0]), hash);
}

void KeyTestDialogTest::hmacIsOpenSslsAndExportsAsBytes() {
    dialog_ = openDialog(lockA_, QStringLiteral("hmac.qmh"));
    QHexEdit *input = view<DlgFileAlghHmac>("widget_sign_hexEdit_1");
    QHexEdit *output = view<DlgFileAlghHmac>("widget_sign_hexEdit_2");
    // Both views start with the sample, and the output keeps it until a result replaces it.
    QCOMPARE(input->data(), QByteArray(kSample));
    QCOMPARE(output->data(), QByteArray(kSample));
    click<DlgFileAlghHmac>("pushButton_test_sign");
    QCOMPARE(boxes_.takeLast(), QStringLiteral("计算成功！"));
    const QByteArray hmac = hmacSha256(hmacKey_, kSample);
    // The lock's result must equal OpenSSL's HMAC-SHA256 with the key stored in hmac.qmh.
    QCOMPARE(output->data(), hmac);

    fileAnswer_ = fileAt(QStringLiteral("hmac.bin"));
    // Exports write raw bytes, not hex text, so the files compare equal to the byte arrays.
    click<DlgFileAlghHmac>("pushButton_test_output_export");
    QCOMPARE(fileBytes(fileAnswer_), hmac);
    fileAnswer_ = fileAt(QStringLiteral("data.bin"));
    click<DlgFileAlghHmac>("pushButton_test_input_export");
    QCOMPARE(fileBytes(fileAnswer_), QByteArray(kSample));
    QCOMPARE(boxes_, (QStringList{QStringLiteral("导出成功！"), QStringLiteral("导出成功！")}));

    // Nothing to compute over: the lock API refuses it, and the result stays.
    input->setData(QByteArray());
    click<DlgFileAlghHmac>("pushButton_test_sign");
    QCOMPARE(boxes_.last(), failureText(QStringLiteral("计算失败！"), 0x0200A005, "VK_ERROR_DATA_LENGTH"));
    QCOMPARE(output->data(), hmac);
}

void KeyTestDialogTest::failedImportsAndExportsChangeNothing_data() {
    // tab is the index in the tab widget: 0 for signing, 1 for encryption, 2 for HMAC. The signing
    // and HMAC pages share widget names, so only the tab tells them apart.
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("importButton");
    QTest::addColumn<QString>("exportButton");
    QTest::addColumn<QString>("host");
    QTest::newRow("data to sign") << 0 << QStringLiteral("pushButton_test_input_import")
                                  << QStringLiteral("pushButton_test_input_export")
                                  << QStringLiteral("widget_sign_hexEdit_1");
    QTest::newRow("initial vector") << 1 << QStringLiteral("pushButton_iv_import")
                                    << QStringLiteral("pushButton_iv_export") << QStringLiteral("widget_iv");
    QTest::newRow("input to encrypt")
        << 1 << QStringLiteral("pushButton_input_import") << QStringLiteral("pushButton_input_export")
        << QStringLiteral("widget_hexEdit_input");
    QTest::newRow("HMAC input") << 2 << QStringLiteral("pushButton_test_input_import")
                                << QStringLiteral("pushButton_test_input_export")
                                << QStringLiteral("widget_sign_hexEdit_1");
}

void KeyTestDialogTest::failedImportsAndExportsChangeNothing() {
    QFETCH(int, tab);
    QFETCH(QString, importButton);
    QFETCH(QString, exportButton);
    QFETCH(QString, host);
    dialog_ = openDialog(lockA_);
    QWidget *page = dialog_->findChild<QTabWidget *>(QStringLiteral("tabWidget"))->widget(tab);
    QHexEdit *view = page->findChild<QWidget *>(host)->findChild<QHexEdit *>();
    const QByteArray before = view->data();
    const auto press = [page](const QString &button) { page->findChild<QPushButton *>(button)->click(); };

    fileAnswer_.clear(); // cancelled: nothing happens
    press(importButton);
    press(exportButton);
    QVERIFY(boxes_.isEmpty());

    fileAnswer_ = fileAt(QStringLiteral("missing.bin")); // never written
    press(importButton);
    QCOMPARE(view->data(), before);
    fileAnswer_ = files_.path(); // a directory reads nothing
    press(importButton);
    QCOMPARE(view->data(), before);
    // The directory does not exist, so the export cannot create the file and fails.
    fileAnswer_ = fileAt(QStringLiteral("no-such-directory/out.bin"));
    press(exportButton);
    QVERIFY(!QFile::exists(fileAnswer_));
    // Empty answers show no box at all, while each real failure shows one box, in order.
    QCOMPARE(boxes_, (QStringList{QStringLiteral("导入失败！"), QStringLiteral("导入失败！"),
                                  QStringLiteral("导出失败！")}));
}

void KeyTestDialogTest::textsFollowTheLanguage() {
    QTranslator english;
    QVERIFY(english.load(QStringLiteral(VELKOR_LANG_DIR "/du_English.qm")));
    // The translator and the English text table are in place before the dialog is built, so the
    // dialog takes its texts from them.
    QCoreApplication::installTranslator(&english);
    QCOMPARE(TextTable::instance().loadTextTable(VELKOR_LANG_DIR "/translation.xml", "english"), 0);
    dialog_ = openDialog(lockA_, QStringLiteral("hmac.qmh"));
    auto *tabs = dialog_->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    const QStringList titles = {tabs->tabText(0), tabs->tabText(1), tabs->tabText(2)};
    const QString keyFileLabel = dialog_->findChild<QLabel *>(QStringLiteral("label"))->text();
    const QString encryptButton = page<DlgFileAlghEncryDecrypt>()
                                      ->findChild<QPushButton *>(QStringLiteral("pushButton_test_encrypt"))
                                      ->text();
    // One source text, told apart by its place.
    const QString algorithmLabel =
        page<DlgFileAlghEncryDecrypt>()->findChild<QLabel *>(QStringLiteral("label_21"))->text();
    const QString modeLabel =
        page<DlgFileAlghEncryDecrypt>()->findChild<QLabel *>(QStringLiteral("label_19"))->text();
    const QString hashLabel =
        page<DlgFileAlghSignVerify>()->findChild<QLabel *>(QStringLiteral("label_8"))->text();
    const QString computeButton =
        page<DlgFileAlghHmac>()->findChild<QPushButton *>(QStringLiteral("pushButton_test_sign"))->text();
    const QString vectorLabel =
        page<DlgFileAlghEncryDecrypt>()->findChild<QLabel *>(QStringLiteral("label_13"))->text();
    const QString ecbButton =
        page<DlgFileAlghEncryDecrypt>()->findChild<QRadioButton *>(QStringLiteral("radioButton_ECB"))->text();
    // These clicks produce the four boxes checked below. hmac.qmh was chosen on opening, so
    // signing uses the HMAC key. CBC is chosen while the vector is still empty, so the encryption
    // is refused.
    click<DlgFileAlghSignVerify>("pushButton_test_sign");
    click<DlgFileAlghHmac>("pushButton_test_sign");
    click<DlgFileAlghSignVerify>("pushButton_test_verify");
    page<DlgFileAlghEncryDecrypt>()->findChild<QRadioButton *>(QStringLiteral("radioButton_CBC"))->click();
    click<DlgFileAlghEncryDecrypt>("pushButton_test_encrypt");
    // The language goes back to Chinese before any check, so a failing comparison cannot leave
    // English in place for later tests.
    QCoreApplication::removeTranslator(&english);
    QCOMPARE(TextTable::instance().loadTextTable(VELKOR_LANG_DIR "/translation.xml", "zh-cn"), 0);

    QCOMPARE(titles, (QStringList{QStringLiteral("Sign/Verify Test"), QStringLiteral("Encrypt/Decrypt Test"),
                                  QStringLiteral("HMAC Test")}));
    QCOMPARE(dialog_->windowTitle(), QStringLiteral("Key Test"));
    QCOMPARE(keyFileLabel, QStringLiteral("Key file:"));
    QCOMPARE(encryptButton, QStringLiteral("Encrypt"));
    QCOMPARE(hashLabel, QStringLiteral("Hash algorithm:"));
    QCOMPARE(algorithmLabel, QStringLiteral("Algorithm:"));
    QCOMPARE(modeLabel, QStringLiteral("Mode:"));
    QCOMPARE(computeButton, QStringLiteral("Compute"));
    // An HMAC key cannot sign: the lock's status, in English words around it.
    QCOMPARE(boxes_.size(), 4);
    QVERIFY2(boxes_[0].startsWith(QStringLiteral("Signing failed! Error code: 0x0200a022(")),
             qPrintable(boxes_[0]));
    QVERIFY(boxes_[0].endsWith(QLatin1Char('!')));
    QCOMPARE(boxes_[1], QStringLiteral("Computed!"));
    // Not the PIN dialog's "Verification failed": the signature's.
    QVERIFY2(boxes_[2].startsWith(QStringLiteral("Signature verification failed! Error code: 0x0200a")),
             qPrintable(boxes_[2]));
    QCOMPARE(boxes_[3], QStringLiteral("CBC mode needs an initialization vector (IV) of exactly 16 bytes!"));
    QCOMPARE(vectorLabel, QStringLiteral("Initialization vector (IV):"));
    QCOMPARE(ecbButton, QStringLiteral("ECB"));

    // In Chinese too the two rows have names of their own, and no choice starts with a blank.
    QTranslator chinese;
    QVERIFY(chinese.load(QStringLiteral(VELKOR_LANG_DIR "/du_Chinese_Simplified.qm")));
    QCoreApplication::installTranslator(&chinese);
    // Reassigning dialog_ destroys the English dialog; the new dialog takes its texts from the
    // Chinese translator.
    dialog_ = openDialog(lockA_, QStringLiteral("hmac.qmh"));
    const auto *encryption = page<DlgFileAlghEncryDecrypt>();
    const QStringList chineseTexts = {
        encryption->findChild<QLabel *>(QStringLiteral("label_21"))->text(),
        encryption->findChild<QLabel *>(QStringLiteral("label_19"))->text(),
        encryption->findChild<QRadioButton *>(QStringLiteral("radioButton_ECB"))->text()};
    QCoreApplication::removeTranslator(&chinese);
    // label_21 and label_19 have different texts, and the ECB choice has no leading blank.
    QCOMPARE(chineseTexts, (QStringList{QStringLiteral("算法类型："), QStringLiteral("算法模式："),
                                        QStringLiteral("ECB")}));
}

QTEST_MAIN(KeyTestDialogTest)
#include "key_test_dialog_test.moc"

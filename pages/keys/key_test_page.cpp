/*
 * Keeps the one registered key test host in a file-level pointer that pages reach through
 * keyTestHost(), alongside the helpers the pages share: views filled with sample bytes, importing
 * and exporting a view's bytes, and running a lock operation. runKeyTest() runs the operation on
 * the lock's worker with the page's copy of the entry. On a non-zero status it asks the host
 * whether the lock was replugged and reopened, and if so runs the operation once more before
 * reporting.
 */
#include "key_test_page.h"

#include "disk_file.h"
#include "hex_view.h"
#include "shell/failure_line.h"
#include "shell/file_dialog.h"
#include "shell/lock_work.h"
#include "shell/message_box.h"
#include "shell/text_table.h"
#include "widgets/qhexedit.h"
#include "wrapper/lock_entry.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace {

// This is a plain pointer: registering a second host replaces the first, and unregistering the
// first afterwards leaves the second in place.
KeyTestHost *registeredHost = nullptr;

} // namespace

KeyTestHost *keyTestHost() {
    return registeredHost;
}

void registerKeyTestHost(KeyTestHost *host) {
    registeredHost = host;
}

void unregisterKeyTestHost(const KeyTestHost *host) {
    if (registeredHost == host) {
        registeredHost = nullptr;
    }
}

KeyTestPage::KeyTestPage(QWidget *parent) : QDialog(parent) {}

void KeyTestPage::reject() {
    // Shown as a window of its own, the page rejects like any dialog. Inside a tab it rejects the
    // window holding the tab, and does nothing when that window is not a QDialog.
    if (isWindow()) {
        QDialog::reject();
    } else if (auto *dialog = qobject_cast<QDialog *>(window())) {
        dialog->reject();
    }
}

QByteArray keyTestSampleData() {
    return QByteArrayLiteral("01234567890123456789012345678901");
}

QHexEdit *addKeyTestView(QWidget *host, const QByteArray &bytes) {
    QHexEdit *view = addHexView(host);
    view->setData(bytes);
    return view;
}

void importIntoView(QWidget *page, QHexEdit *view, const std::function<QByteArray(const QByteArray &)> &fit) {
    const QString path = askOpenFileName(page);
    if (path.isEmpty()) {
        return;
    }
    QByteArray contents;
    if (!readDiskFile(path, &contents)) {
        showFailure(page, translate("导入失败！"));
        return;
    }
    // An empty fit leaves the contents as they were read, whatever their length.
    view->setData(fit ? fit(contents) : contents);
    showMessage(page, translate("导入成功！"));
}

void exportFromView(QWidget *page, const QHexEdit *view) {
    const QString path = askSaveFileName(page);
    if (path.isEmpty()) {
        return;
    }
    const bool written = writeDiskFile(path, view->data());
    showOutcome(page, written, translate(written ? "导出成功！" : "导出失败！"));
}

QByteArray chosenKeyFileName() {
    const KeyTestHost *host = keyTestHost();
    // With no host the empty name still goes to the lock, which reports the failure in its status.
    return host != nullptr ? host->getCurKeyFileName().toLocal8Bit() : QByteArray();
}

namespace {

// A lock replugged under the dialog is opened anew, and the operation tried again once the user
// PIN is verified on it.
bool followReplug(QWidget *page, LockEntry &lock) {
    KeyTestHost *host = keyTestHost();
    return host != nullptr && host->followReplug(page, lock);
}

} // namespace

void runKeyTest(QWidget *page, LockEntry &lock, const char *failureText, const char *successText,
                const KeyOperation &operation) {
    const auto run = [&]() {
        return onLockWorker(lock, [&]() { return lockStatusCode(operation(lock.handle())); });
    };
    uint32_t code = run();
    // There is only one retry: a second failure is reported with its own status, whatever the host
    // did.
    if (code != 0 && followReplug(page, lock)) {
        code = run();
    }
    showOutcome(page, code == 0, code == 0 ? translate(successText) : failureLine(failureText, code));
}

void runKeyTest(QWidget *page, LockEntry &lock, QHexEdit *view, size_t capacity, const char *failureText,
                const char *successText, const KeyOutputOperation &operation) {
    // No more than a view can hold, which also keeps within the lock API's 32-bit lengths.
    const auto bufferBytes =
        static_cast<uint32_t>(std::min<size_t>(capacity, std::numeric_limits<int>::max()));
    std::vector<uint8_t> buffer(bufferBytes, 0);
    uint32_t length = bufferBytes;
    const auto run = [&]() {
        // Each run starts from the full capacity, because the first run may have changed length.
        length = bufferBytes;
        return onLockWorker(
            lock, [&]() { return lockStatusCode(operation(lock.handle(), buffer.data(), &length)); });
    };
    uint32_t code = run();
    if (code != 0 && followReplug(page, lock)) {
        code = run();
    }
    if (code == 0) {
        // Never more than the buffer, whatever length came back.
        view->setData(QByteArray(reinterpret_cast<const char *>(buffer.data()),
                                 static_cast<int>(std::min(length, bufferBytes))));
    }
    showOutcome(page, code == 0, code == 0 ? translate(successText) : failureLine(failureText, code));
}

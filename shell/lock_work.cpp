#include "shell/lock_work.h"

#include "shell/busy_cursor.h"
#include "shell/lock_list_hold.h"
#include "shell/text_table.h"
#include "wrapper/lock_entry.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace {

// Shorter work is done before a dialog would be worth showing.
constexpr int kProgressDelayMs = 500;
// How often the dialog shows how far the work has come.
constexpr int kProgressUpdateMs = 50;

// Stays until the work is done, whatever the user does: Escape and the close button only ask the
// work to stop, as Cancel does, where it can.
class WaitDialog : public QProgressDialog {
public:
    using QProgressDialog::QProgressDialog;

    void reject() override { emit canceled(); }

protected:
    void closeEvent(QCloseEvent *event) override {
        event->ignore();
        emit canceled();
    }
};

std::unique_ptr<QProgressDialog> progressDialog(const LockWaitDisplay &display) {
    QWidget *parent = display.parent != nullptr ? display.parent->window() : QApplication::activeWindow();
    std::unique_ptr<QProgressDialog> dialog = std::make_unique<WaitDialog>(parent);
    // Cancelling asks the work to stop (below); the dialog stays, modal, until it has.
    QObject::disconnect(dialog.get(), &QProgressDialog::canceled, dialog.get(), &QProgressDialog::cancel);
    dialog->setWindowTitle(translate("Velkor开发商工具"));
    dialog->setLabelText(display.label.isEmpty() ? translate("正在与加密锁通信……") : display.label);
    // The bar is driven from here: the dialog's own setValue() would run every pending event.
    auto *bar = new QProgressBar;
    dialog->setBar(bar);
    // Without a total the bar just shows that work goes on.
    bar->setRange(0, static_cast<int>(display.total));
    if (display.cancellable) {
        dialog->setCancelButtonText(translate("取消"));
    } else {
        dialog->setCancelButton(nullptr);
    }
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setMinimumDuration(0);
    return dialog;
}

} // namespace

void runOnWorker(LockWorker &worker, QObject *receiver, std::function<void()> work,
                 std::function<void()> then) {
    const QPointer<QObject> guarded(receiver);
    worker.post([guarded, work = std::move(work), then = std::move(then)]() {
        work();
        QMetaObject::invokeMethod(
            guarded.data(),
            [guarded, then]() {
                if (guarded != nullptr) {
                    then();
                }
            },
            Qt::QueuedConnection);
    });
}

void waitForLockWork(LockEntry &lock, const std::function<void(LockWorkProgress &)> &work,
                     const LockWaitDisplay &display) {
    const LockListHold hold;
    const BusyCursor busy;
    LockWorkProgress progress;
    QEventLoop loop;
    bool finished = false;
    // Lives until the worker has told it the work is done, which is the last the worker touches.
    QObject receiver;
    runOnWorker(
        lock.worker(), &receiver, [&work, &progress]() { work(progress); },
        [&finished, &loop]() {
            finished = true;
            loop.quit();
        });

    // First a moment in which input waits: most work is done by then, and nothing flickers.
    QTimer::singleShot(kProgressDelayMs, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (finished) {
        return;
    }
    // Then the dialog, modal on the window, which keeps input from everything else.
    const std::unique_ptr<QProgressDialog> dialog = progressDialog(display);
    QProgressBar *bar = dialog->findChild<QProgressBar *>();
    if (display.cancellable) {
        QObject::connect(dialog.get(), &QProgressDialog::canceled, &loop, [&progress, &dialog]() {
            progress.requestStop();
            dialog->setLabelText(translate("正在取消……"));
        });
    }
    QTimer update;
    QObject::connect(&update, &QTimer::timeout, &loop, [&]() {
        if (display.total > 0) {
            bar->setValue(static_cast<int>(std::min(progress.done(), display.total)));
        }
        if (display.cancellable && dialog->wasCanceled()) {
            progress.requestStop();
        }
    });
    update.start(kProgressUpdateMs);
    dialog->show();
    while (!finished) {
        loop.exec();
    }
}

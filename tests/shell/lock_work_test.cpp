// Waiting for device work on a lock's worker: the window's event loop runs meanwhile, a progress
// dialog shows once the work takes longer than a moment, and a cancellable wait stops its work.
// Work followed on the window's thread; every modal step holding the lock list.
#include "shell/dialog_runner.h"
#include "shell/file_dialog.h"
#include "shell/lock_list_hold.h"
#include "shell/lock_work.h"
#include "shell/message_box.h"
#include "wrapper/lock_entry.h"
#include "wrapper/lock_worker.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QtTest>
#include <memory>

namespace {

// Work that takes about this long waits past the moment before the dialog shows.
constexpr int kLongWorkMs = 800;
// Work that waits to be stopped gives up after this, so a wait that never stops it still ends.
constexpr int kStopBoundMs = 10000;

// Records each progress dialog as it shows, and clicks its Cancel button when told to.
class DialogWatcher : public QObject {
public:
    explicit DialogWatcher(bool cancel) : cancel_(cancel) { qApp->installEventFilter(this); }
    ~DialogWatcher() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override {
        auto *dialog = qobject_cast<QProgressDialog *>(watched);
        if (dialog != nullptr && event->type() == QEvent::Show) {
            ++shown;
            label = dialog->labelText();
            QPushButton *cancel = dialog->findChild<QPushButton *>();
            hadCancel = cancel != nullptr && !cancel->isHidden();
            if (cancel_ && cancel != nullptr) {
                cancel->click();
            }
        }
        return false;
    }
    int shown = 0;
    QString label;
    bool hadCancel = false;

private:
    bool cancel_;
};

} // namespace

class LockWorkTest : public QObject {
    Q_OBJECT

private slots:
    void shortWorkShowsNothingAndGivesItsResult();
    void longWorkShowsTheDialogWhileTheEventLoopRuns();
    void cancellingAsksTheWorkToStop();
    void workIsFollowedOnTheReceiversThreadWhileItLives();
    void everyModalStepHoldsTheList_data();
    void everyModalStepHoldsTheList();

private:
    // A lock that is never opened: the work here does no device work.
    LockEntry lock_{st_vk_lock_desc{}};
};

void LockWorkTest::shortWorkShowsNothingAndGivesItsResult() {
    const DialogWatcher watcher(false);
    Qt::HANDLE workThread = nullptr;
    const uint32_t result = onLockWorker(lock_, [&workThread]() {
        workThread = QThread::currentThreadId();
        return 42u;
    });
    QCOMPARE(result, 42u);
    QVERIFY(workThread != nullptr && workThread != QThread::currentThreadId());
    QCOMPARE(watcher.shown, 0);
}

void LockWorkTest::longWorkShowsTheDialogWhileTheEventLoopRuns() {
    const DialogWatcher watcher(false);
    int ticks = 0;
    QTimer ticking;
    connect(&ticking, &QTimer::timeout, [&ticks]() { ++ticks; });
    ticking.start(10);
    onLockWorker(lock_, []() { QThread::msleep(kLongWorkMs); });
    ticking.stop();
    QCOMPARE(watcher.shown, 1);
    QCOMPARE(watcher.label, QStringLiteral("正在与加密锁通信……"));
    // Work that cannot stop offers no Cancel.
    QVERIFY(!watcher.hadCancel);
    QVERIFY2(ticks >= kLongWorkMs / 10 / 4, qPrintable(QString::number(ticks)));
}

void LockWorkTest::cancellingAsksTheWorkToStop() {
    const DialogWatcher watcher(true);
    bool stopped = false;
    QElapsedTimer clock;
    clock.start();
    waitForLockWork(lock_,
                    [&stopped](LockWorkProgress &progress) {
                        QElapsedTimer waited;
                        waited.start();
                        while (!progress.stopRequested() && waited.elapsed() < kStopBoundMs) {
                            QThread::msleep(5);
                        }
                        stopped = progress.stopRequested();
                    },
                    {nullptr, QStringLiteral("reading"), 100, true});
    QCOMPARE(watcher.shown, 1);
    QVERIFY(watcher.hadCancel);
    QCOMPARE(watcher.label, QStringLiteral("reading"));
    QVERIFY(stopped);
    QVERIFY(clock.elapsed() < kStopBoundMs);
}

void LockWorkTest::workIsFollowedOnTheReceiversThreadWhileItLives() {
    LockWorker worker;
    Qt::HANDLE workThread = nullptr;
    Qt::HANDLE followThread = nullptr;
    QObject receiver;
    runOnWorker(
        worker, &receiver, [&workThread]() { workThread = QThread::currentThreadId(); },
        [&followThread]() { followThread = QThread::currentThreadId(); });
    QTRY_VERIFY(followThread != nullptr);
    QVERIFY(workThread != nullptr && workThread != QThread::currentThreadId());
    QCOMPARE(followThread, QThread::currentThreadId());

    // A receiver gone before the work is followed: nothing follows it.
    bool followed = false;
    auto gone = std::make_unique<QObject>();
    runOnWorker(
        worker, gone.get(), []() {}, [&followed]() { followed = true; });
    worker.waitForDone();
    gone.reset();
    QCoreApplication::processEvents();
    QVERIFY(!followed);
}

void LockWorkTest::everyModalStepHoldsTheList_data() {
    QTest::addColumn<QString>("step");
    for (const char *step : {"message box", "dialog", "file dialog", "wait for the lock's worker"}) {
        QTest::newRow(step) << QString::fromLatin1(step);
    }
}

void LockWorkTest::everyModalStepHoldsTheList() {
    QFETCH(QString, step);
    bool followed = false;
    bool heldWithin = false;
    // A device change told while the step runs, with the event loop running on.
    const auto duringTheStep = [&]() {
        followWhenLockListFree([&followed]() { followed = true; });
        QCoreApplication::processEvents();
        heldWithin = isLockListHeld() && !followed;
    };
    setMessageBoxHook([&](const MessageBoxRequest &) {
        duringTheStep();
        return 0;
    });
    setDialogHook([&](QDialog &) {
        duringTheStep();
        return int(QDialog::Rejected);
    });
    setFileDialogHook([&](const FileDialogRequest &) {
        duringTheStep();
        return QString();
    });
    if (step == QLatin1String("message box")) {
        showMessage(nullptr, QStringLiteral("text"));
    } else if (step == QLatin1String("dialog")) {
        QDialog dialog;
        runDialog(dialog);
    } else if (step == QLatin1String("file dialog")) {
        askOpenFileName(nullptr);
    } else {
        // Posted before the work is, so it runs while the wait does.
        QMetaObject::invokeMethod(qApp, duringTheStep, Qt::QueuedConnection);
        onLockWorker(lock_, []() {});
    }
    setMessageBoxHook(nullptr);
    setDialogHook(nullptr);
    setFileDialogHook(nullptr);
    QVERIFY(heldWithin);
    // Followed from the event loop, once the code around the step has returned there.
    QVERIFY(!followed);
    QVERIFY(!isLockListHeld());
    QTRY_VERIFY(followed);
}

QTEST_MAIN(LockWorkTest)
#include "lock_work_test.moc"

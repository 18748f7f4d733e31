// Waiting for device work on a lock's worker: the window's event loop runs meanwhile, a progress
// dialog shows once the work takes longer than a moment, and a cancellable wait stops its work.
#include "shell/lock_work.h"
#include "wrapper/lock_entry.h"

#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QtTest>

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

QTEST_MAIN(LockWorkTest)
#include "lock_work_test.moc"

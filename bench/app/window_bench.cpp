// The main window on simulated locks that take 1 ms per report, as real USB does: how soon the
// window shows with 2 and with 20 locks, how many requests each lock gets while it is read, and
// the longest time the window's event loop goes without running while a lock drops a reply (at
// start-up and during a page's operation). Run under a display (Xvfb) by window_bench.sh.
#include "app/mainwindow.h"
#include "lockapi/vk_api.h"
#include "pages/dlgbasicinfo.h"
#include "shell/message_box.h"
#include "sim/sim_admin.h"
#include "test_locks.h"
#include "wrapper/lock_entry.h"
#include "wrapper/lock_list.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kReportLatencyMs = 1;
// Runs with 2 and with 20 locks take turns, so that the machine's other load weighs on both alike.
constexpr int kRuns = 9;
constexpr int kProbeIntervalMs = 5;
constexpr int kReadingTimeoutMs = 60000;

// The longest time between two runs of the event loop, probed by a fast timer.
class LoopProbe {
public:
    LoopProbe() {
        QObject::connect(&timer_, &QTimer::timeout,
                         [this]() { longestMs_ = std::max(longestMs_, sinceLast_.restart()); });
    }
    void start() {
        longestMs_ = 0;
        sinceLast_.start();
        timer_.start(kProbeIntervalMs);
    }
    qint64 stop() {
        timer_.stop();
        return std::max(longestMs_, sinceLast_.elapsed());
    }

private:
    QTimer timer_;
    QElapsedTimer sinceLast_;
    qint64 longestMs_ = 0;
};

std::string lockName(int i) {
    return "lock" + std::to_string(i);
}

bool addLocks(TestLocks &locks, int count) {
    for (int i = 0; i < count; ++i) {
        const std::string name = lockName(i);
        if (!locks.add(name, static_cast<uint32_t>(1 + i % 3)) || !locks.addLatency(name, kReportLatencyMs)) {
            return false;
        }
    }
    return true;
}

bool waitForLocksRead(const MainWindow &window) {
    return QTest::qWaitFor([&window]() { return !window.isReadingLocks(); }, kReadingTimeoutMs);
}

size_t requestsSinceCleared(const std::string &name) {
    std::string transcript;
    vksim::read_transcript(vksim::SimDir(qgetenv("VELKOR_SIM_DIR").toStdString()), name, true, transcript);
    return static_cast<size_t>(std::count(transcript.begin(), transcript.end(), '\n'));
}

struct StartTimes {
    qint64 shownMs;
    qint64 readMs;
};

// From constructing the window to its first exposure, and to every lock read.
StartTimes startOnce(int lockCount, size_t &requestsPerLock) {
    for (int i = 0; i < lockCount; ++i) {
        requestsSinceCleared(lockName(i));
    }
    QElapsedTimer clock;
    clock.start();
    MainWindow window;
    window.show();
    const bool exposed = QTest::qWaitForWindowExposed(&window);
    const qint64 shown = clock.elapsed();
    const bool read = waitForLocksRead(window);
    const StartTimes times{shown, clock.elapsed()};
    if (!exposed || !read) {
        std::fprintf(stderr, "window not shown or locks not read\n");
    }
    requestsPerLock = requestsSinceCleared(lockName(0));
    // The next run starts as the program does, with no lock known.
    LockList::instance().clear();
    return times;
}

StartTimes median(std::vector<StartTimes> runs) {
    std::sort(runs.begin(), runs.end(),
              [](const StartTimes &a, const StartTimes &b) { return a.shownMs < b.shownMs; });
    StartTimes middle = runs[runs.size() / 2];
    std::sort(runs.begin(), runs.end(),
              [](const StartTimes &a, const StartTimes &b) { return a.readMs < b.readMs; });
    middle.readMs = runs[runs.size() / 2].readMs;
    return middle;
}

// The longest stall of the event loop while the window starts with a lock that drops a reply.
qint64 stallAtStart(TestLocks &locks) {
    locks.dropReplies(lockName(0), 1);
    LoopProbe probe;
    probe.start();
    MainWindow window;
    window.show();
    waitForLocksRead(window);
    return probe.stop();
}

// The same while the basic information page reads the selected lock's free capacity, and the
// lock drops the reply.
qint64 stallDuringAPageOperation(TestLocks &locks, qint64 &operationMs) {
    MainWindow window;
    window.show();
    waitForLocksRead(window);
    const LockEntry *selected = window.findChild<DlgBasicInfo *>()->lock();
    for (int i = 0; selected != nullptr && i < 2; ++i) {
        if (locks.serialNumber(lockName(i)) == selected->serialNumber()) {
            locks.dropReplies(lockName(i), 1);
        }
    }
    LoopProbe probe;
    probe.start();
    QElapsedTimer clock;
    clock.start();
    window.refreshFreeCapacity();
    operationMs = clock.elapsed();
    return probe.stop();
}

} // namespace

void useLocksOf(const QString &simulatorDirectory) {
    qputenv("VELKOR_SIM_DIR", simulatorDirectory.toUtf8());
    vk_use_simulated_locks(simulatorDirectory.toUtf8().constData());
}

int main(int argc, char *argv[]) {
    // Two simulator directories, one with 2 locks and one with 20; the environment names the one
    // the window and the helpers use.
    TestLocks two;
    TestLocks twenty;
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Velkor"));
    QCoreApplication::setApplicationName(QStringLiteral("velkor-devtool"));
    // A failure the window reports is answered at once: nothing waits for a person here.
    setMessageBoxHook([](const MessageBoxRequest &) { return 0; });
    useLocksOf(two.simulatorDirectory());
    const bool twoMade = two.isReady() && addLocks(two, 2);
    useLocksOf(twenty.simulatorDirectory());
    if (!twoMade || !twenty.isReady() || !addLocks(twenty, 20)) {
        std::fprintf(stderr, "no simulated locks\n");
        return 1;
    }

    size_t requestsFor2 = 0;
    size_t requestsFor20 = 0;
    std::vector<StartTimes> runsWith2;
    std::vector<StartTimes> runsWith20;
    for (int run = 0; run < kRuns; ++run) {
        useLocksOf(two.simulatorDirectory());
        runsWith2.push_back(startOnce(2, requestsFor2));
        useLocksOf(twenty.simulatorDirectory());
        runsWith20.push_back(startOnce(20, requestsFor20));
    }
    const StartTimes with2 = median(runsWith2);
    const StartTimes with20 = median(runsWith20);
    const double ratio =
        static_cast<double>(with20.shownMs) / static_cast<double>(std::max<qint64>(with2.shownMs, 1));
    std::printf("window shown, 2 locks:  %lld ms (all read after %lld ms), median of %d\n",
                static_cast<long long>(with2.shownMs), static_cast<long long>(with2.readMs), kRuns);
    std::printf("window shown, 20 locks: %lld ms (all read after %lld ms), median of %d\n",
                static_cast<long long>(with20.shownMs), static_cast<long long>(with20.readMs), kRuns);
    std::printf("shown 20 / shown 2:     %.2f (goal <= 1.30) %s\n", ratio, ratio <= 1.3 ? "met" : "MISSED");
    std::printf("requests per lock read at start: %zu (2 locks), %zu (20 locks)\n", requestsFor2,
                requestsFor20);

    useLocksOf(two.simulatorDirectory());
    const qint64 atStart = stallAtStart(two);
    std::printf("longest event-loop stall, a lock dropping a reply at start-up:   %lld ms (goal <= 100) %s\n",
                static_cast<long long>(atStart), atStart <= 100 ? "met" : "MISSED");
    qint64 operationMs = 0;
    const qint64 duringOperation = stallDuringAPageOperation(two, operationMs);
    std::printf("longest event-loop stall, a lock dropping a reply in a page's read: %lld ms (goal <= 100) %s"
                " (the read took %lld ms)\n",
                static_cast<long long>(duringOperation), duringOperation <= 100 ? "met" : "MISSED",
                static_cast<long long>(operationMs));
    two.removeAll();
    useLocksOf(twenty.simulatorDirectory());
    twenty.removeAll();
    return 0;
}

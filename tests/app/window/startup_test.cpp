/*
 * Starts the real devtool binary as a child process, with its configuration, home and runtime
 * directories pointed into one temporary directory per test. It waits until /proc shows the child
 * catching SIGTERM, then terminates it and expects a clean exit. StartupTest::runUntilUp runs that
 * launch-and-stop cycle, and each test then reads the language the run left in config.xml through
 * SettingsDocument.
 */
#include "shell/settings.h"
#include "test_files.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// The program catches SIGTERM from just before its event loop runs, with the window shown.
bool catchesSigterm(qint64 pid) {
    // The kernel's per-process status file; if the process is gone or /proc cannot be read, the
    // answer is false.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return false;
    }
    // readLine returns an empty array at end of file, which ends the loop.
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith("SigCgt:")) {
            // SigCgt is a hex mask of caught signals with signal n at bit n-1, so SIGTERM (15) is
            // bit 14, value 0x4000.
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) & (1ull << (SIGTERM - 1))) != 0;
        }
    }
    return false;
}

// The real program, started offscreen with its own configuration directory. It counts as up
// once its window is shown and its event loop about to run; SIGTERM then has to end that event
// loop with exit code 0.
class StartupTest : public ::testing::Test {
protected:
    QString configPath() const {
        return xdgConfig_.path() + QStringLiteral("/Velkor/velkor-devtool/config.xml");
    }

    std::string storedLanguage() const {
        return SettingsDocument(configPath()).settingValue("config.language");
    }

    // The locale defaults to "C", so only a test that passes one sees a locale-derived default.
    void runUntilUp(const QString &program, const QStringList &arguments, const char *locale = "C") {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // All three point into the temporary directory so the child cannot read or write the real
        // user's files.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), xdgConfig_.path());
        environment.insert(QStringLiteral("HOME"), xdgConfig_.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), xdgConfig_.path());
        environment.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(locale));
        // No simulator directory from the test's own environment reaches the child.
        environment.remove(QStringLiteral("VELKOR_SIM_DIR"));
        environment.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral(VELKOR_LSAN_OPTIONS));
        QProcess process;
        process.setProcessEnvironment(environment);
        // The child's stderr goes straight to the test's stderr, so its diagnostics show when a
        // step fails.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program, arguments);
        ASSERT_TRUE(process.waitForStarted(10000)) << program.toStdString();

        QElapsedTimer waited;
        waited.start();
        // Polls every 20 ms for up to 20 s, and stops early if the child exits.
        while (!catchesSigterm(process.processId()) && waited.elapsed() < 20000 &&
               process.state() == QProcess::Running) {
            process.waitForFinished(20);
        }
        ASSERT_TRUE(catchesSigterm(process.processId())) << "the window never came up";
        // This 300 ms wait has to time out; if the child finishes within it, it quit on its own.
        EXPECT_FALSE(process.waitForFinished(300)) << "the program ended by itself";
        EXPECT_TRUE(QFileInfo::exists(configPath()));

        // On Unix this sends SIGTERM, which the child must turn into an ordinary exit with code 0.
        process.terminate();
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
    }

    const QString program_ = QStringLiteral(VELKOR_DEVTOOL);
    // Removed when the fixture is destroyed, so every test starts with no stored configuration.
    QTemporaryDir xdgConfig_;
};

TEST_F(StartupTest, EnglishArgumentIsStoredAndKeptOnTheNextStart) {
    runUntilUp(program_, {QStringLiteral("english")});
    EXPECT_EQ(storedLanguage(), "2");
    runUntilUp(program_, {});
    EXPECT_EQ(storedLanguage(), "2");
}

TEST_F(StartupTest, OtherArgumentsLeaveTheStoredLanguage) {
    // Seeded with language 1; neither "english zh-cn" nor "French" may overwrite it.
    writeFileBytes(configPath(), "<config><language>1</language></config>");
    for (const QStringList &arguments : {QStringList{QStringLiteral("english"), QStringLiteral("zh-cn")},
                                         QStringList{QStringLiteral("French")}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        runUntilUp(program_, arguments);
        EXPECT_EQ(storedLanguage(), "1");
    }
}

TEST_F(StartupTest, FirstStartStoresTheLocaleDefault) {
    runUntilUp(program_, {}, "en_US.UTF-8");
    EXPECT_EQ(storedLanguage(), "2");
}

TEST_F(StartupTest, StartsWithoutAnyFilesBesideIt) {
    QTemporaryDir bare;
    // A copy in an empty directory, so nothing the binary might look for beside itself is present.
    const QString copy = bare.path() + QStringLiteral("/velkor-devtool");
    ASSERT_TRUE(QFile::copy(program_, copy));
    runUntilUp(copy, {QStringLiteral("english")});
    EXPECT_EQ(storedLanguage(), "2");
}

} // namespace

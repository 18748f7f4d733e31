#include "base/no_core_dumps.h"
#include "base/simulator_directory.h"
#include "lockapi/vk_api.h"
#include "mainwindow.h"
#include "shell/failure_line.h"
#include "shell/language.h"
#include "shell/lock_settings.h"
#include "shell/message_box.h"
#include "shell/translations.h"
#include "termination.h"
#include "wrapper/lock_entry.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {

// --help and --version answer on stdout and end the program before any window
// (or display connection) exists; any other argument is left to the language
// choice and to the toolkit.
bool answeredCommandLine(int argc, char *argv[]) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("velkor-devtool %s\n", VELKOR_VERSION);
            return true;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf(
                "Usage: velkor-devtool [zh-cn|english]\n"
                "Manage Velkor USB security locks: PINs, PID, files on the lock and key tests.\n"
                "\n"
                "  zh-cn, english  start in Simplified Chinese or English (the choice is remembered)\n"
                "  --help          show this help and exit\n"
                "  --version       show the version and exit\n"
                "\n"
                "Simulated locks are read from $VELKOR_SIM_DIR, by default\n"
                "${XDG_DATA_HOME:-~/.local/share}/velkor/sim; VELKOR_SIM_DIR set empty\n"
                "turns them off.\n");
            return true;
        }
    }
    return false;
}

// Locks are opened with the login value of the settings; one the lock API refuses leaves its
// factory value in place, and the user is told.
void applyLoginValueSetting() {
    QByteArray loginValue = loginValueSetting();
    const uint32_t code =
        lockStatusCode(vk_set_login_value(loginValue.constData(), static_cast<uint32_t>(loginValue.size())));
    wipe(loginValue);
    if (code != 0) {
        showFailure(nullptr, failureLine("登录值设置无效！", code));
    }
}

// This program is a development tool: it shows the simulated locks of the
// user's simulator directory beside the real ones.
void useSimulatedLocks() {
    if (const std::optional<std::string> directory = base::simulatorDirectoryFromEnvironment()) {
        vk_use_simulated_locks(directory->c_str());
    }
}

} // namespace

int main(int argc, char *argv[]) {
    base::forbidCoreDumps(); // PINs pass through this process
    if (answeredCommandLine(argc, argv)) {
        return 0;
    }
    useSimulatedLocks();
    // The window draws with widgets only: without this, the X11 platform loads
    // an OpenGL stack (and with it a software renderer of tens of megabytes)
    // that nothing uses. A user who sets the variable keeps the choice.
    if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION")) {
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    }
    // On a high-DPI screen the toolkit scales every window, so that fixed sizes grow with it.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QApplication application(argc, argv);
    // They name the per-user configuration directory: ~/.config/Velkor/velkor-devtool.
    QCoreApplication::setOrganizationName(QStringLiteral("Velkor"));
    QCoreApplication::setApplicationName(QStringLiteral("velkor-devtool"));
    // The desktop entry's name, by which a Wayland compositor finds its icon and name.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.velkor.DevTool"));

    // The first use loads config.xml and settles the language from it and the system locale.
    LanguageSettings &language = LanguageSettings::instance();
    applyCommandLineLanguage(language, argc, argv);
    loadTranslations(language.language());
    loadStatusTextsForLanguage(language.language());
    applyLoginValueSetting();

    MainWindow window;
    window.show();
    // From here on, SIGTERM and Ctrl+C end the program as closing the window does.
    quitOnTerminationSignals(application);
    return application.exec();
}

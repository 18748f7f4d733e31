#include "mainwindow.h"
#include "shell/failure_line.h"
#include "shell/language.h"
#include "shell/lock_settings.h"
#include "shell/message_box.h"
#include "shell/translations.h"
#include "termination.h"
#include "wrapper/lock_entry.h"

#include <QApplication>

namespace {

// Locks are opened with the login value of the settings; one the lock API refuses leaves its
// factory value in place, and the user is told.
void applyLoginValueSetting() {
    QByteArray loginValue = loginValueSetting();
    const uint32_t code =
        lockStatusCode(vk_set_login_value(loginValue.constData(), static_cast<uint32_t>(loginValue.size())));
    wipe(loginValue);
    if (code != 0) {
        showMessage(nullptr, failureLine("登录值设置无效！", code));
    }
}

} // namespace

int main(int argc, char *argv[]) {
    // On a high-DPI screen the toolkit scales every window, so that fixed sizes grow with it.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QApplication application(argc, argv);
    // They name the per-user configuration directory: ~/.config/Velkor/velkor-devtool.
    QCoreApplication::setOrganizationName(QStringLiteral("Velkor"));
    QCoreApplication::setApplicationName(QStringLiteral("velkor-devtool"));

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

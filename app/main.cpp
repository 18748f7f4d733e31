#include "language.h"
#include "mainwindow.h"
#include "termination.h"
#include "translations.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    // They name the per-user configuration directory: ~/.config/Velkor/velkor-devtool.
    QCoreApplication::setOrganizationName(QStringLiteral("Velkor"));
    QCoreApplication::setApplicationName(QStringLiteral("velkor-devtool"));

    // The first use loads config.xml and settles the language from it and the system locale.
    LanguageSettings &language = LanguageSettings::instance();
    applyCommandLineLanguage(language, argc, argv);
    loadTranslations(language.language());
    loadStatusTextsForLanguage(language.language());

    MainWindow window;
    window.show();
    // From here on, SIGTERM and Ctrl+C end the program as closing the window does.
    quitOnTerminationSignals(application);
    return application.exec();
}

/*
 * Loads the texts of one language from files installed beside the executable: the text table from
 * lang/translation.xml, the toolkit's message catalogue from lang/, and the status texts from
 * errorcode.xml. Both functions need the application object to exist already.
 */
#include "translations.h"

#include "language.h"
#include "status_texts.h"
#include "text_table.h"

#include <QCoreApplication>
#include <QTranslator>

namespace {

// Resolved against the executable's directory, not the working directory, so the files are found
// wherever the program is started from.
QString besideExecutable(const QString &relativePath) {
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + relativePath;
}

} // namespace

void loadTranslations(int language) {
    const char *key = languageKey(language);
    // Owned by the application object, so it lives exactly as long as the texts it serves.
    auto *translator = new QTranslator(QCoreApplication::instance());
    // A language with no key loads neither file, yet an empty translator is still installed.
    if (key != nullptr) {
        TextTable::instance().loadTextTable(
            besideExecutable(QStringLiteral("lang/translation.xml")).toUtf8().constData(), key);
        translator->load(
            besideExecutable(QStringLiteral("lang/") + QLatin1String(messageFileName(language))));
    }
    QCoreApplication::installTranslator(translator);
}

void loadStatusTextsForLanguage(int language) {
    StatusTexts::instance().loadStatusTexts(
        besideExecutable(QStringLiteral("errorcode.xml")).toUtf8().constData(), languageKey(language));
}

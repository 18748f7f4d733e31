#include "shell/translations.h"

#include "shell/language.h"
#include "shell/status_texts.h"
#include "shell/text_table.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

QString besideExecutable(const QString &relativePath) {
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + relativePath;
}

// The toolkit's own texts (file dialogs, progress dialogs) follow the chosen
// language too; without the toolkit's message files they stay in English.
void installToolkitTranslator(int language) {
    if (language != kLanguageChinese)
        return;
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QStringLiteral("qtbase_zh_CN"),
                         QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

} // namespace

void loadTranslations(int language) {
    const char *key = languageKey(language);
    // Owned by the application object, so it lives exactly as long as the texts it serves.
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (key != nullptr) {
        TextTable::instance().loadTextTable(
            besideExecutable(QStringLiteral("lang/translation.xml")).toUtf8().constData(), key);
        translator->load(
            besideExecutable(QStringLiteral("lang/") + QLatin1String(messageFileName(language))));
    }
    QCoreApplication::installTranslator(translator);
    installToolkitTranslator(language);
}

void loadStatusTextsForLanguage(int language) {
    StatusTexts::instance().loadStatusTexts(
        besideExecutable(QStringLiteral("errorcode.xml")).toUtf8().constData(), languageKey(language));
}

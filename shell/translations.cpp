#include "shell/translations.h"

#include "shell/language.h"
#include "shell/status_texts.h"
#include "shell/text_table.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

// A data file of the program: beside the executable (the build tree), else in
// the data directory of an installed program (bin/../share/velkor), so the
// program finds its texts wherever its prefix is.
QString dataFile(const QString &relativePath) {
    const QString programDir = QCoreApplication::applicationDirPath();
    const QString beside = programDir + QLatin1Char('/') + relativePath;
    if (QFileInfo::exists(beside)) {
        return beside;
    }
    return programDir + QStringLiteral("/../share/velkor/") + relativePath;
}

// The toolkit's own texts (file dialogs, progress dialogs) follow the chosen
// language too; without the toolkit's message files they stay in English.
void installToolkitTranslator(int language) {
    if (language != kLanguageChinese) {
        return;
    }
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QStringLiteral("qtbase_zh_CN"),
                         QLibraryInfo::location(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
    } else {
        delete translator;
    }
}

} // namespace

void loadTranslations(int language) {
    const char *key = languageKey(language);
    // Owned by the application object, so it lives exactly as long as the texts it serves.
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (key != nullptr) {
        TextTable::instance().loadTextTable(
            dataFile(QStringLiteral("lang/translation.xml")).toUtf8().constData(), key);
        translator->load(dataFile(QStringLiteral("lang/") + QLatin1String(messageFileName(language))));
    }
    QCoreApplication::installTranslator(translator);
    installToolkitTranslator(language);
}

void loadStatusTextsForLanguage(int language) {
    StatusTexts::instance().loadStatusTexts(dataFile(QStringLiteral("errorcode.xml")).toUtf8().constData(),
                                            languageKey(language));
}

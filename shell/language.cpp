/*
 * Maps language numbers to their key and message-file names, and keeps the chosen language in the
 * settings document under config.language as a decimal number. The process-wide LanguageSettings
 * is built on the first instance() call from SettingsDocument::instance() and the system locale; a
 * stored value overrides the locale default, and each setLanguage() call stores the new value.
 * applyCommandLineLanguage lets a single argument naming a known key replace the setting.
 */
#include "shell/language.h"

#include "shell/settings.h"

#include <QByteArray>
#include <QLocale>
#include <cstring>

namespace {

constexpr const char *kLanguageSettingKey = "config.language";

struct LanguageName {
    int language;
    const char *key;
    const char *messageFile;
};

constexpr LanguageName kLanguageNames[] = {
    {kLanguageChinese, "zh-cn", "du_Chinese_Simplified.qm"},
    {kLanguageEnglish, "english", "du_English.qm"},
};

// Linear search of the table; nullptr for any number not in it, 0 included.
const LanguageName *nameOf(int language) {
    for (const LanguageName &name : kLanguageNames) {
        if (name.language == language) {
            return &name;
        }
    }
    return nullptr;
}

// Exact, case-sensitive comparison with each key; 0 when nothing matches, which callers take as no
// language.
int languageOfKey(const char *key) {
    for (const LanguageName &name : kLanguageNames) {
        if (std::strcmp(name.key, key) == 0) {
            return name.language;
        }
    }
    return 0;
}

} // namespace

const char *languageKey(int language) {
    const LanguageName *name = nameOf(language);
    return name != nullptr ? name->key : nullptr;
}

const char *messageFileName(int language) {
    const LanguageName *name = nameOf(language);
    return name != nullptr ? name->messageFile : nullptr;
}

LanguageSettings &LanguageSettings::instance() {
    static LanguageSettings settings(SettingsDocument::instance(), QLocale::system());
    return settings;
}

LanguageSettings::LanguageSettings(SettingsDocument &settings, const QLocale &systemLocale)
    : settings_(settings),
      language_(systemLocale.language() == QLocale::English ? kLanguageEnglish : kLanguageChinese) {
    // An empty string covers both a missing element and one without text.
    const std::string stored = settings_.settingValue(kLanguageSettingKey);
    if (stored.empty()) {
        // A file we could not read stays as it is until the user chooses a language.
        if (!settings_.hasUnusableFile()) {
            storeLanguage(language_);
        }
    } else {
        // toInt() gives 0 for text that is not a number, which loads no translation.
        language_ = QByteArray::fromStdString(stored).toInt();
    }
}

void LanguageSettings::setLanguage(int language) {
    language_ = language;
    storeLanguage(language);
}

int LanguageSettings::storeLanguage(int language) {
    // Gives setSettingValue's result, 0 when saved and -1 when not; setLanguage ignores it, so
    // language_ changes even when the save fails.
    return settings_.setSettingValue(kLanguageSettingKey, QByteArray::number(language).constData());
}

void applyCommandLineLanguage(LanguageSettings &settings, int argc, const char *const argv[]) {
    // Only a run with exactly one argument, argv[1], is considered, since argc also counts the
    // program name.
    if (argc != 2) {
        return;
    }
    const int language = languageOfKey(argv[1]);
    if (language != 0) {
        settings.setLanguage(language);
    }
}

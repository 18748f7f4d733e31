#ifndef VELKOR_LANGUAGE_H
#define VELKOR_LANGUAGE_H

class QLocale;
class SettingsDocument;

// Interface language numbers as stored under "config.language".
constexpr int kLanguageChinese = 1;
constexpr int kLanguageEnglish = 2;

// The key of a language in the text files ("zh-cn", "english") and the name of its message file;
// null for any other number.
const char *languageKey(int language);
const char *messageFileName(int language);

// The interface language of this run and the one stored for the next.
class LanguageSettings {
public:
    // Settled from the system locale and config.xml on first use; kept until exit.
    static LanguageSettings &instance();

    // Chinese, or English on an English system; a stored value overrides that (text that is not
    // a number gives 0); when nothing is stored, the default is written back, unless config.xml
    // exists but could not be read: that file is left untouched until a language is chosen.
    LanguageSettings(SettingsDocument &settings, const QLocale &systemLocale);
    LanguageSettings(const LanguageSettings &) = delete;
    LanguageSettings &operator=(const LanguageSettings &) = delete;

    int language() const { return language_; }
    // Takes effect now and is stored (the command-line choice).
    void setLanguage(int language);
    // Stored for the next start; this run keeps its language (the menu choice).
    // 0 when stored, -1 when config.xml could not be written.
    int storeLanguage(int language);

private:
    SettingsDocument &settings_;
    int language_;
};

// A single argument "zh-cn" or "english" selects and stores the language; any other argument,
// or any other number of them, changes nothing.
void applyCommandLineLanguage(LanguageSettings &settings, int argc, const char *const argv[]);

#endif

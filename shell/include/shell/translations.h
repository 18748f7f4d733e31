#ifndef VELKOR_TRANSLATIONS_H
#define VELKOR_TRANSLATIONS_H

// Loads the text table (lang/translation.xml) and installs the message file
// (lang/du_Chinese_Simplified.qm or lang/du_English.qm), both beside the executable, for the
// language. Any other number loads neither. Missing files leave the source texts in place.
// Called once: the translator stays installed until exit.
void loadTranslations(int language);

// Loads the status-code texts of errorcode.xml beside the executable for the language.
void loadStatusTextsForLanguage(int language);

#endif

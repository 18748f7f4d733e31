#ifndef VELKOR_TEXT_TABLE_H
#define VELKOR_TEXT_TABLE_H

#include <QString>
#include <string>
#include <unordered_map>

// The program's own translations of the texts it sets from code (lang/translation.xml):
// one element per text, its "text" attribute the Chinese source, one child per language key.
class TextTable {
public:
    // Created on first use and kept until exit.
    static TextTable &instance();

    TextTable() = default;
    TextTable(const TextTable &) = delete;
    TextTable &operator=(const TextTable &) = delete;

    // Replaces the table with the translations for `languageKey` ("zh-cn", "english").
    // 0 on success (also for a root without entries); -1 for a null or empty argument, a file
    // that does not load, or a document without a root element, leaving the table empty.
    int loadTextTable(const char *path, const char *languageKey);

    // The translation of the UTF-8 source text, or the source text itself when the first entry
    // for it has no non-empty translation, or there is no entry.
    QString translate(const char *sourceText) const;

private:
    // Source text -> translation of its first entry (empty when that entry has none).
    std::unordered_map<std::string, std::string> translations_;
};

// TextTable::instance().translate(): every visible text set from code passes through here.
QString translate(const char *sourceText);

#endif

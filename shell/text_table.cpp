/*
 * Loads, from an XML file, a table mapping interface source texts to their translations in one
 * language, and looks texts up in the process-wide table for translate(). Each child of the root
 * gives its source in a text attribute and its translation as the text of its child element named
 * by the language key.
 */
#include "shell/text_table.h"

#include "xml_file.h"

#include <tinyxml2.h>

namespace {

// Generous for a table of interface texts; keeps a stray huge file out of memory.
constexpr qint64 kMaxTextTableBytes = 16 << 20;

} // namespace

TextTable &TextTable::instance() {
    static TextTable table;
    return table;
}

int TextTable::loadTextTable(const char *path, const char *languageKey) {
    // Cleared first, so any failed load leaves no translations and every text shows as its source.
    translations_.clear();
    if (path == nullptr || *path == '\0' || languageKey == nullptr || *languageKey == '\0') {
        return -1;
    }
    tinyxml2::XMLDocument document;
    if (loadXmlFile(document, QString::fromUtf8(path), kMaxTextTableBytes) != XmlFileState::Loaded ||
        document.RootElement() == nullptr) {
        return -1;
    }
    for (const tinyxml2::XMLElement *entry = document.RootElement()->FirstChildElement(); entry != nullptr;
         entry = entry->NextSiblingElement()) {
        const char *source = entry->Attribute("text");
        // An entry without a source text cannot be looked up and is skipped.
        if (source == nullptr || *source == '\0') {
            continue;
        }
        const tinyxml2::XMLElement *translation = entry->FirstChildElement(languageKey);
        const char *text = translation != nullptr ? translation->GetText() : nullptr;
        // emplace keeps the first entry of a source text.
        translations_.emplace(source, text != nullptr ? text : "");
    }
    return 0;
}

QString TextTable::translate(const char *sourceText) const {
    if (sourceText == nullptr) {
        // A null source gives an empty string.
        return {};
    }
    const auto found = translations_.find(sourceText);
    // An empty translation counts as none: the source text is shown, as it is for an unknown text.
    const bool translated = found != translations_.end() && !found->second.empty();
    return QString::fromUtf8(translated ? found->second.c_str() : sourceText);
}

QString translate(const char *sourceText) {
    return TextTable::instance().translate(sourceText);
}

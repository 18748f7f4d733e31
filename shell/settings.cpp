/*
 * Keeps settings as text in an XML file in the application's config location, addressing each
 * value by a dotted key whose first part must be the root element's name and whose further parts
 * name nested child elements. The document is loaded once at construction and kept in memory; each
 * setSettingValue changes it and then saves the whole document. A file that could not be used, or
 * a document whose root has another name, is renamed to setAsidePath() on the next save rather
 * than overwritten.
 */
#include "shell/settings.h"

#include "xml_file.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <cstring>
#include <tinyxml2.h>
#include <vector>

namespace {

// Far more than a settings file ever holds; anything larger is not ours.
constexpr qint64 kMaxSettingsBytes = 1 << 20;

// Only ASCII letters and underscore may start a name, so colons and non-ASCII characters make a
// key unusable.
bool isElementNameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool isElementNameChar(char c) {
    return isElementNameStart(c) || (c >= '0' && c <= '9') || c == '-';
}

bool isElementName(const std::string &part) {
    if (part.empty() || !isElementNameStart(part.front())) {
        return false;
    }
    for (char c : part) {
        if (!isElementNameChar(c)) {
            return false;
        }
    }
    return true;
}

// The element names of a dotted key; empty when the key is null, empty or holds a part that
// could not be written as an element name.
std::vector<std::string> pathOfKey(const char *key) {
    std::vector<std::string> parts;
    if (key == nullptr || *key == '\0') {
        return parts;
    }
    const std::string text(key);
    size_t start = 0;
    for (;;) {
        const size_t dot = text.find('.', start);
        // "config.language" gives "config" then "language"; "config..x" fails on its empty middle
        // part, and "config." on the empty part after its dot.
        parts.push_back(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (!isElementName(parts.back())) {
            return {};
        }
        if (dot == std::string::npos) {
            return parts;
        }
        start = dot + 1;
    }
}

} // namespace

SettingsDocument &SettingsDocument::instance() {
    static SettingsDocument settings(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
                                     QStringLiteral("/config.xml"));
    return settings;
}

SettingsDocument::SettingsDocument(const QString &filePath)
    : filePath_(filePath), document_(std::make_unique<tinyxml2::XMLDocument>()) {
    // The directory is made up front so that later saves have somewhere to write.
    QDir().mkpath(QFileInfo(filePath_).absolutePath());
    // Only an Unusable load marks the file to be set aside; the document itself is then whatever
    // loadXmlFile left in it.
    setAsideBeforeSave_ = loadXmlFile(*document_, filePath_, kMaxSettingsBytes) == XmlFileState::Unusable;
}

SettingsDocument::~SettingsDocument() = default;

std::string SettingsDocument::settingValue(const char *key) const {
    const std::vector<std::string> path = pathOfKey(key);
    const tinyxml2::XMLElement *element = document_->RootElement();
    // A key whose first part differs from the root's name finds nothing, as does any key while the
    // document has no root.
    if (path.empty() || element == nullptr || path.front() != element->Name()) {
        return {};
    }
    // The first child with each name is followed; a missing one ends the walk with an empty
    // result.
    for (size_t i = 1; i < path.size() && element != nullptr; ++i) {
        element = element->FirstChildElement(path[i].c_str());
    }
    const char *text = element != nullptr ? element->GetText() : nullptr;
    return text != nullptr ? text : "";
}

int SettingsDocument::setSettingValue(const char *key, const char *value) {
    const std::vector<std::string> path = pathOfKey(key);
    // Turned away before anything in the document changes.
    if (path.empty() || value == nullptr) {
        return -1;
    }
    tinyxml2::XMLElement *element = document_->RootElement();
    if (element != nullptr && path.front() != element->Name()) {
        // Someone else's document: keep it beside ours rather than mixing the two.
        setAsideBeforeSave_ = true;
        document_->Clear();
        element = nullptr;
    }
    if (element == nullptr) {
        // The declaration goes only into an empty document, so nodes of a document that has no
        // root element are kept ahead of the new root.
        if (document_->NoChildren()) {
            document_->InsertEndChild(document_->NewDeclaration());
        }
        element = document_->NewElement(path.front().c_str());
        document_->InsertEndChild(element);
    }
    for (size_t i = 1; i < path.size(); ++i) {
        tinyxml2::XMLElement *child = element->FirstChildElement(path[i].c_str());
        // Missing elements on the path are created and existing ones reused, so setting a key
        // twice replaces the text of the same element.
        element = child != nullptr ? child : element->InsertNewChildElement(path[i].c_str());
    }
    element->SetText(value);
    // The change stays in memory even when saving fails, so later reads still see the new value.
    return save() ? 0 : -1;
}

bool SettingsDocument::save() {
    if (setAsideBeforeSave_ && QFileInfo::exists(filePath_)) {
        // QFile::rename does not replace an existing file, so an earlier set-aside copy is removed
        // first.
        QFile::remove(setAsidePath());
        if (!QFile::rename(filePath_, setAsidePath())) {
            // Nothing is written and the flag stays set, so the next save tries the rename again.
            return false;
        }
    }
    setAsideBeforeSave_ = false;

    tinyxml2::XMLPrinter printer;
    document_->Print(&printer);
    // Written to a temporary file and renamed, so an interrupted write never leaves half a file.
    QSaveFile file(filePath_);
    return file.open(QIODevice::WriteOnly) &&
           file.write(printer.CStr(), printer.CStrSize() - 1) == printer.CStrSize() - 1 && file.commit();
}

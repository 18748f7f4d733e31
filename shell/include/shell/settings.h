#ifndef VELKOR_SETTINGS_H
#define VELKOR_SETTINGS_H

#include <QString>
#include <memory>
#include <string>

namespace tinyxml2 {
class XMLDocument;
}

// The user's settings as one small XML document, addressed by dotted keys:
// "config.language" is the text of <language> inside the root element <config>.
class SettingsDocument {
public:
    // config.xml in the per-user configuration directory; created on first use, kept until exit.
    static SettingsDocument &instance();

    // Loads the file, creating its directory when missing. A file that exists but is not
    // usable is left on disk untouched until the first write, which moves it aside first.
    explicit SettingsDocument(const QString &filePath);
    ~SettingsDocument();
    SettingsDocument(const SettingsDocument &) = delete;
    SettingsDocument &operator=(const SettingsDocument &) = delete;

    // UTF-8 text of the element at the key's path; empty for a null or empty key, a missing
    // path, or a root element of another name.
    std::string settingValue(const char *key) const;

    // Sets the text of the element at the key's path, creating what is missing, and writes
    // the whole document to the file. 0 on success; -1 for a null or empty key (or one that
    // is not a path of element names), a null value, or a failed write.
    int setSettingValue(const char *key, const char *value);

    // True while the file on disk could not be read as settings and has not been set aside yet.
    bool hasUnusableFile() const { return setAsideBeforeSave_; }

    const QString &filePath() const { return filePath_; }
    // Where a file that could not be used is moved before it is replaced.
    QString setAsidePath() const { return filePath_ + QStringLiteral(".broken"); }

private:
    bool save();

    QString filePath_;
    std::unique_ptr<tinyxml2::XMLDocument> document_;
    bool setAsideBeforeSave_ = false;
};

#endif

#include "xml_file.h"

#include <QFile>
#include <QFileInfo>
#include <tinyxml2.h>

XmlFileState loadXmlFile(tinyxml2::XMLDocument &document, const QString &path, qint64 maxBytes) {
    document.Clear();
    if (!QFileInfo::exists(path)) {
        return XmlFileState::Missing;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxBytes) {
        return XmlFileState::Unusable;
    }
    // Read one byte past the cap: the file may have grown since size() was asked.
    const QByteArray bytes = file.read(maxBytes + 1);
    if (bytes.size() > maxBytes ||
        document.Parse(bytes.constData(), static_cast<size_t>(bytes.size())) != tinyxml2::XML_SUCCESS) {
        document.Clear();
        return XmlFileState::Unusable;
    }
    return XmlFileState::Loaded;
}

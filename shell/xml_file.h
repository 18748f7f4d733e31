#ifndef VELKOR_XML_FILE_H
#define VELKOR_XML_FILE_H

#include <QString>

namespace tinyxml2 {
class XMLDocument;
}

enum class XmlFileState {
    Loaded,
    Missing,
    Unusable, // exists, but unreadable, larger than allowed or not XML
};

// Parses the file into `document` (cleared on anything but Loaded). The size cap
// keeps a stray huge file from being read into memory whole.
XmlFileState loadXmlFile(tinyxml2::XMLDocument &document, const QString &path, qint64 maxBytes);

#endif

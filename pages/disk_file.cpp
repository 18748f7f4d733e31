#include "disk_file.h"

#include <QFile>
#include <QSaveFile>

bool readDiskFile(const QString &path, QByteArray *contents) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    // Read up to the limit rather than by size: pipes and devices report none.
    QByteArray bytes = file.read(qint64(kLargestDiskFileBytes) + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > kLargestDiskFileBytes) {
        return false;
    }
    *contents = std::move(bytes);
    return true;
}

bool writeDiskFile(const QString &path, const QByteArray &contents) {
    QSaveFile file(path);
    // Where no file can be made beside it (a device, a directory without write access), write in place.
    file.setDirectWriteFallback(true);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size() && file.commit();
}

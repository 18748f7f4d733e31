#ifndef VELKOR_TEST_FILES_H
#define VELKOR_TEST_FILES_H

#include <QByteArray>
#include <QString>

// Small file helpers for tests that read and write fixture files.
QByteArray readFileBytes(const QString &path);
void writeFileBytes(const QString &path, const QByteArray &bytes);

#endif

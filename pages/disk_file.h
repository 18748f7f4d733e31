#ifndef VELKOR_DISK_FILE_H
#define VELKOR_DISK_FILE_H

#include <QByteArray>
#include <QString>

// Disk files whose bytes the pages move to and from their views, raw.

// Far beyond anything a lock stores or computes on at once.
constexpr int kLargestDiskFileBytes = 16 * 1024 * 1024;

// The whole file; false, leaving contents alone, when it cannot be opened or read, or holds more than
// kLargestDiskFileBytes, so that a wrong pick cannot exhaust memory.
bool readDiskFile(const QString &path, QByteArray *contents);

// Replaces the file with the bytes; false when that failed, in which case a file that was there
// keeps what it held.
bool writeDiskFile(const QString &path, const QByteArray &contents);

#endif

#ifndef VELKOR_FILE_NAMES_H
#define VELKOR_FILE_NAMES_H

#include "wrapper/lock_entry.h"

#include <QString>
#include <algorithm>

// How the pages judge the names of files on a lock.

// A lock takes names of at most 16 bytes in the local 8-bit encoding, whatever their characters.
inline bool fileNameFits(const QString &name) {
    constexpr int kMaxNameBytes = 16;
    return name.toLocal8Bit().size() <= kMaxNameBytes;
}

// The first of the files (a std::list<LockFileEntry>, const or not) with that name; end() if none.
template <typename Files> auto findFile(Files &files, const QString &name, Qt::CaseSensitivity sensitivity) {
    return std::find_if(files.begin(), files.end(),
                        [&](const LockFileEntry &file) { return file.name.compare(name, sensitivity) == 0; });
}

#endif

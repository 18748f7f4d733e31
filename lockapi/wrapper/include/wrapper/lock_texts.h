#ifndef VELKOR_LOCK_TEXTS_H
#define VELKOR_LOCK_TEXTS_H

#include <QString>
#include <cstdint>

// How the pages show a lock's serial number, sizes and times.

// The 16 identifier bytes as 32 upper-case hexadecimal digits, no separators.
QString serialNumberText(const uint8_t (&identifier)[16]);

// "1023 Bytes", "1.5 KB", "1.0 MB", ... up to TB with one decimal; empty from 1024 TB on.
QString sizeText(uint64_t bytes);

// Seconds since 1970 as local "yyyy/MM/dd hh:mm:ss".
QString timeText(uint32_t secondsSince1970);

// What shows in place of a value that is not known: "- - - - - -".
QString noValueText();

#endif

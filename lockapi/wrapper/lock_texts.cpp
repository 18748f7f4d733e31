/*
 * Turns lock values into display text: a 16-byte identifier as upper-case hex, a byte count in the
 * largest unit that stays under 1024, seconds since 1970 as local time, and a placeholder for
 * unknown values.
 */
#include "wrapper/lock_texts.h"

#include "base/hex_digit.h"

#include <QDateTime>

QString serialNumberText(const uint8_t (&identifier)[16]) {
    return QString::fromStdString(base::hexText(identifier, sizeof identifier, base::HexCase::upper));
}

// Example: 500 gives "500 Bytes", and 1536 gives 1536 / 1024 = 1.5, so "1.5 KB". A count of 1024
// TB or more gets past all four units and yields an empty string.
QString sizeText(uint64_t bytes) {
    static const char *const kUnits[] = {"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes);
    if (value < 1024) {
        return QStringLiteral("%1 Bytes").arg(QString::number(value, 'g', 6));
    }
    for (const char *unit : kUnits) {
        value /= 1024;
        if (value < 1024) {
            return QStringLiteral("%1 %2").arg(QString::number(value, 'f', 1), QLatin1String(unit));
        }
    }
    return QString();
}

QString timeText(uint32_t secondsSince1970) {
    return QDateTime::fromSecsSinceEpoch(secondsSince1970)
        .toLocalTime()
        .toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
}

QString noValueText() {
    return QStringLiteral("- - - - - -");
}

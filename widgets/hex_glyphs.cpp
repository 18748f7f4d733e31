#include "widgets/hex_glyphs.h"

#include <QFontMetricsF>
#include <QVector>
#include <algorithm>
#include <cmath>

char hexTextChar(unsigned char byte) {
    return byte >= 0x20 && byte < 0x7f ? char(byte) : '.';
}

namespace {

// Lines get a little air so that the cursor and highlighted bytes do not touch each other.
constexpr qreal kRowPadding = 2;

// Looks the glyphs of text up, and returns the cell width that holds the widest of them.
template <std::size_t N>
qreal placeGlyphs(const QRawFont &font, const QString &text, std::array<quint32, N> &glyphs,
                  std::array<qreal, N> &offsets) {
    const QVector<quint32> found = font.glyphIndexesForString(text);
    std::copy_n(found.begin(), std::min<std::size_t>(N, std::size_t(found.size())), glyphs.begin());
    const QVector<QPointF> advances = font.advancesForGlyphIndexes(found);
    qreal cell = 0;
    for (const QPointF &advance : advances) {
        cell = std::max(cell, advance.x());
    }
    // Never narrower than a pixel, so that positions can always be divided back into cells.
    cell = std::max<qreal>(1, std::ceil(cell));
    for (std::size_t i = 0; i < N && i < std::size_t(advances.size()); ++i) {
        offsets[i] = (cell - advances[int(i)].x()) / 2;
    }
    return cell;
}

} // namespace

HexGlyphs::HexGlyphs(const QFont &font) : font_(QRawFont::fromFont(font)) {
    digitWidth_ = placeGlyphs(font_, QStringLiteral("0123456789abcdef"), digits_, digitOffsets_);

    QString text(256, QLatin1Char('.'));
    for (int byte = 0; byte < 256; ++byte) {
        text[byte] = QLatin1Char(hexTextChar(static_cast<unsigned char>(byte)));
    }
    characterWidth_ = placeGlyphs(font_, text, characters_, characterOffsets_);

    const QFontMetricsF metrics(font);
    rowHeight_ = std::ceil(metrics.height() + kRowPadding);
    baseline_ = std::round(kRowPadding / 2 + metrics.ascent());
}

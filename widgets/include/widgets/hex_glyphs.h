#ifndef VELKOR_HEX_GLYPHS_H
#define VELKOR_HEX_GLYPHS_H

#include <QRawFont>
#include <array>

// How a byte shows in the text column: printable ASCII as itself, anything else as a dot.
char hexTextChar(unsigned char byte);

// The glyphs of one font that a hex editor draws, looked up once, and the cells they need. Every
// glyph is centred in a cell of its own, so the columns line up even in a proportional font.
class HexGlyphs {
public:
    explicit HexGlyphs(const QFont &font);

    const QRawFont &font() const { return font_; }
    quint32 digit(int nibble) const { return digits_[std::size_t(nibble)]; }
    quint32 character(unsigned char byte) const { return characters_[byte]; }
    // Where a glyph starts within its cell.
    qreal digitOffset(int nibble) const { return digitOffsets_[std::size_t(nibble)]; }
    qreal characterOffset(unsigned char byte) const { return characterOffsets_[byte]; }

    qreal digitWidth() const { return digitWidth_; }
    qreal characterWidth() const { return characterWidth_; }
    qreal rowHeight() const { return rowHeight_; }
    qreal baseline() const { return baseline_; }

private:
    QRawFont font_;
    std::array<quint32, 16> digits_{};
    std::array<quint32, 256> characters_{};
    std::array<qreal, 16> digitOffsets_{};
    std::array<qreal, 256> characterOffsets_{};
    qreal digitWidth_ = 0;
    qreal characterWidth_ = 0;
    qreal rowHeight_ = 0;
    qreal baseline_ = 0;
};

#endif

#ifndef VELKOR_HEX_LAYOUT_H
#define VELKOR_HEX_LAYOUT_H

#include <QtGlobal>

enum class HexColumn { Hex, Text };

// A place in a row: the column, the byte within the row and, in the hex column, which digit.
struct HexHit {
    HexColumn column;
    int byte;
    int nibble;
};

// Where things go across a row: the address, then the bytes as hex digit pairs (an extra blank
// after the eighth), then the bytes as text. X runs from the left edge of the content.
class HexLayout {
public:
    static constexpr int kBytesPerRow = 16;

    HexLayout(qreal digitWidth, qreal characterWidth, int addressDigits, bool addressArea, bool textArea);

    bool hasAddressArea() const { return addressArea_; }
    bool hasTextArea() const { return textArea_; }
    qreal addressX() const { return gap_; }
    qreal addressAreaEnd() const { return addressAreaEnd_; }
    qreal hexX(int byte, int nibble) const;
    qreal hexAreaEnd() const { return hexAreaEnd_; }
    qreal textX(int byte) const { return textStart_ + byte * characterWidth_; }
    qreal width() const { return width_; }

    qreal digitWidth() const { return digitWidth_; }
    qreal characterWidth() const { return characterWidth_; }

    // The place under x; points left of or between the areas belong to the nearest byte.
    HexHit hit(qreal x) const;

private:
    qreal digitWidth_;
    qreal characterWidth_;
    qreal gap_;
    bool addressArea_;
    bool textArea_;
    qreal addressAreaEnd_;
    qreal hexStart_;
    qreal hexAreaEnd_;
    qreal textStart_;
    qreal width_;
};

#endif

/*
 * Computes the horizontal positions of a row's areas once from the glyph cell widths, and maps an
 * x coordinate back to a byte and digit. Each boundary between areas is padded by one digit width
 * on either side.
 */
#include "widgets/hex_layout.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int kHalfRow = HexLayout::kBytesPerRow / 2;
// Two digits and a blank per byte, in digit widths.
constexpr int kByteCells = 3;
} // namespace

HexLayout::HexLayout(qreal digitWidth, qreal characterWidth, int addressDigits, bool addressArea,
                     bool textArea)
    : digitWidth_(digitWidth), characterWidth_(characterWidth), gap_(digitWidth), addressArea_(addressArea),
      textArea_(textArea) {
    addressAreaEnd_ = addressArea ? gap_ + addressDigits * digitWidth + gap_ : 0;
    hexStart_ = addressAreaEnd_ + gap_;
    // With digit width 8 and an 8-digit address, the address area ends at 80, the hex digits start
    // at 88, and the hex area ends at 88 + 47*8 + 8 + 8 = 480.
    hexAreaEnd_ = hexX(kBytesPerRow - 1, 1) + digitWidth + gap_;
    textStart_ = hexAreaEnd_ + gap_;
    width_ = textArea ? textX(kBytesPerRow) + gap_ : hexAreaEnd_;
}

qreal HexLayout::hexX(int byte, int nibble) const {
    const int groupBlank = byte >= kHalfRow ? 1 : 0;
    return hexStart_ + (byte * kByteCells + groupBlank + nibble) * digitWidth_;
}

HexHit HexLayout::hit(qreal x) const {
    if (textArea_ && x >= hexAreaEnd_) {
        const int byte = int(std::floor((x - textStart_) / characterWidth_));
        return {HexColumn::Text, std::clamp(byte, 0, kBytesPerRow - 1), 0};
    }
    // Measured in digit cells from the first digit, with the blank between the halves taken out.
    qreal cells = (x - hexStart_) / digitWidth_;
    const qreal halfEnd = kHalfRow * kByteCells;
    if (cells >= halfEnd) {
        // The blank between the halves maps onto the first digit of byte 8, and cells after it
        // shift back by one to line up with plain triples.
        cells = std::max(halfEnd, cells - 1);
    }
    const int byte = std::clamp(int(std::floor(cells / kByteCells)), 0, kBytesPerRow - 1);
    // The blank after each pair counts as its second digit.
    const int nibble = cells - byte * kByteCells >= 1 ? 1 : 0;
    return {HexColumn::Hex, byte, nibble};
}

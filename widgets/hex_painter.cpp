/*
 * Paints the visible rows of a HexDocument with colours taken from a palette, positions from a
 * HexLayout and glyphs from a HexGlyphs. paint lays down the area backgrounds, then each row, then
 * the cursor, so that later layers draw over earlier ones. Within a row, background bands are
 * filled as each byte is styled, while glyphs are gathered into one batch per style and drawn
 * after the row's bands. The painter only reads the document and the view state it is given.
 */
#include "hex_painter.h"

#include "hex_document.h"
#include "widgets/hex_glyphs.h"

#include <QGlyphRun>
#include <QPainter>
#include <algorithm>

namespace {

// Blends each channel and leaves alpha opaque; a share of 0 gives from and 1 gives to, so address_
// below lies 45% of the way from the text colour to the base.
QColor mix(const QColor &from, const QColor &to, qreal share) {
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * share,
                            from.greenF() + (to.greenF() - from.greenF()) * share,
                            from.blueF() + (to.blueF() - from.blueF()) * share);
}

// Glyphs of one colour gathered over a row, so that the row takes one draw call per colour.
class GlyphBatch {
public:
    void add(quint32 glyph, qreal x, qreal y) {
        glyphs_.append(glyph);
        positions_.append(QPointF(x, y));
    }

    // Positions are absolute within the painter's coordinates, so the run is drawn at the origin.
    void draw(QPainter &painter, const QRawFont &font, const QColor &color) const {
        if (glyphs_.isEmpty()) {
            return;
        }
        QGlyphRun run;
        run.setRawFont(font);
        run.setGlyphIndexes(glyphs_);
        run.setPositions(positions_);
        painter.setPen(color);
        painter.drawGlyphRun(QPointF(), run);
    }

private:
    QVector<quint32> glyphs_;
    QVector<QPointF> positions_;
};

// The light yellow that marks edited bytes, with dark text whatever the palette.
const QColor kChangedBackground(0xff, 0xf3, 0x9b);
const QColor kChangedText(0x20, 0x20, 0x20);
// Insert mode shows the cursor as a bar this wide before the digit or character.
constexpr qreal kBarWidth = 2;

} // namespace

HexPainter::HexPainter(QPainter &painter, const HexDocument &document, const HexLayout &layout,
                       const HexGlyphs &glyphs, const QPalette &palette, QPalette::ColorGroup group)
    : painter_(painter), document_(document), layout_(layout), glyphs_(glyphs) {
    text_ = palette.color(group, QPalette::Text);
    base_ = palette.color(group, QPalette::Base);
    address_ = mix(text_, base_, 0.45);
    addressBackground_ = mix(base_, text_, 0.06);
    separator_ = mix(base_, text_, 0.25);
    styleText_[Plain] = text_;
    styleText_[Changed] = kChangedText;
    styleText_[Selected] = palette.color(group, QPalette::HighlightedText);
    styleBackground_[Changed] = kChangedBackground;
    // styleBackground_[Plain] stays unset, since plain bytes get no band.
    styleBackground_[Selected] = palette.color(group, QPalette::Highlight);
}

void HexPainter::paint(const HexViewState &view, qint64 firstRow, qint64 lastRow, qreal top, qreal bottom) {
    paintAreas(top, bottom);
    for (qint64 row = firstRow; row <= lastRow; ++row) {
        paintRow(view, row);
    }
    // The cursor may sit at the document's size, on a row with no bytes; it is still painted when
    // that row is in range.
    const qint64 cursorRow = view.cursor / HexLayout::kBytesPerRow;
    if (view.cursorShown && cursorRow >= firstRow && cursorRow <= lastRow) {
        paintCursor(view);
    }
}

void HexPainter::paintAreas(qreal top, qreal bottom) {
    if (layout_.hasAddressArea()) {
        // Shaded across the whole requested height, not only across rows that hold bytes.
        painter_.fillRect(QRectF(0, top, layout_.addressAreaEnd(), bottom - top), addressBackground_);
        painter_.setPen(separator_);
        // The line sits half a pixel inside the shaded address area.
        painter_.drawLine(
            QLineF(layout_.addressAreaEnd() - 0.5, top, layout_.addressAreaEnd() - 0.5, bottom));
    }
    if (layout_.hasTextArea()) {
        painter_.setPen(separator_);
        painter_.drawLine(QLineF(layout_.hexAreaEnd() + 0.5, top, layout_.hexAreaEnd() + 0.5, bottom));
    }
}

qreal HexPainter::rowTop(const HexViewState &view, qint64 row) const {
    // Rows are placed relative to topRow, so the top visible row starts at y 0.
    return qreal(row - view.topRow) * glyphs_.rowHeight();
}

void HexPainter::paintRow(const HexViewState &view, qint64 row) {
    const qreal top = rowTop(view, row);
    const qreal baseline = top + glyphs_.baseline();
    const qreal height = glyphs_.rowHeight();
    const qint64 start = row * HexLayout::kBytesPerRow;
    // Rows past the end get a count of 0 and show only their address; the last row of data may be
    // short.
    const int count = int(std::clamp<qint64>(document_.size() - start, 0, HexLayout::kBytesPerRow));

    GlyphBatch address;
    if (layout_.hasAddressArea()) {
        for (int digit = 0; digit < view.addressDigits; ++digit) {
            // Digits are taken from the most significant end: start 0x1230 with 4 digits gives 1,
            // 2, 3, 0.
            const int nibble = int((start >> (4 * (view.addressDigits - 1 - digit))) & 0xf);
            address.add(glyphs_.digit(nibble),
                        layout_.addressX() + digit * layout_.digitWidth() + glyphs_.digitOffset(nibble),
                        baseline);
        }
    }
    address.draw(painter_, glyphs_.font(), address_);

    GlyphBatch batches[StyleCount];
    Style previous = Plain;
    for (int i = 0; i < count; ++i) {
        const qint64 pos = start + i;
        const HexCell &cell = document_.cell(pos);
        const auto value = static_cast<unsigned char>(cell.value);
        Style style = Plain;
        // Selection takes precedence over the edit mark.
        if (pos >= view.selectionStart && pos < view.selectionEnd) {
            style = Selected;
        } else if (view.highlighting && cell.changed) {
            style = Changed;
        }

        if (style != Plain) {
            // A run of bytes of one style shares one band, except across the middle of the row.
            const bool joinsPrevious = style == previous && i != HexLayout::kBytesPerRow / 2;
            const qreal left =
                joinsPrevious ? layout_.hexX(i - 1, 1) + layout_.digitWidth() : layout_.hexX(i, 0);
            const qreal right = layout_.hexX(i, 1) + layout_.digitWidth();
            painter_.fillRect(QRectF(left, top, right - left, height), styleBackground_[style]);
            if (layout_.hasTextArea()) {
                // Text cells touch each other, so each gets its own band.
                painter_.fillRect(QRectF(layout_.textX(i), top, layout_.characterWidth(), height),
                                  styleBackground_[style]);
            }
        }
        // Plain bytes also reset previous, so a run broken by a plain byte starts a new band.
        previous = style;

        GlyphBatch &batch = batches[style];
        for (int nibble = 0; nibble < 2; ++nibble) {
            const int digit = nibble == 0 ? value >> 4 : value & 0xf;
            batch.add(glyphs_.digit(digit), layout_.hexX(i, nibble) + glyphs_.digitOffset(digit), baseline);
        }
        if (layout_.hasTextArea()) {
            batch.add(glyphs_.character(value), layout_.textX(i) + glyphs_.characterOffset(value), baseline);
        }
    }
    // Glyphs go on after all of the row's bands, with one draw per style that has any.
    for (int style = 0; style < StyleCount; ++style) {
        batches[style].draw(painter_, glyphs_.font(), styleText_[style]);
    }
}

void HexPainter::paintCursor(const HexViewState &view) {
    const int byte = int(view.cursor % HexLayout::kBytesPerRow);
    const qreal top = rowTop(view, view.cursor / HexLayout::kBytesPerRow);
    const qreal height = glyphs_.rowHeight();
    const QRectF hexByte(layout_.hexX(byte, 0), top, 2 * layout_.digitWidth(), height);
    const QRectF textByte(layout_.textX(byte), top, layout_.characterWidth(), height);
    const bool inHex = view.column == HexColumn::Hex;
    const QRectF active =
        inHex ? QRectF(layout_.hexX(byte, view.nibble), top, layout_.digitWidth(), height) : textByte;

    painter_.setBrush(Qt::NoBrush);
    if (layout_.hasTextArea()) {
        // The same byte in the other column is framed, so the eye finds it there too.
        painter_.setPen(address_);
        // Pulling the rectangle in half a pixel on each side keeps the outline inside the cell.
        painter_.drawRect((inHex ? textByte : hexByte).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    // Without focus the active cell is only outlined, whatever the mode.
    if (!view.focused) {
        painter_.setPen(text_);
        painter_.drawRect(active.adjusted(0.5, 0.5, -0.5, -0.5));
    } else if (!view.overwrite) {
        painter_.fillRect(QRectF(active.left(), top, kBarWidth, height), text_);
    } else {
        // A block in overwrite mode, with the digit or character under it drawn in reverse.
        painter_.fillRect(active, text_);
        // Past the end there is no byte, so the block stays empty.
        if (view.cursor < document_.size()) {
            const auto value = static_cast<unsigned char>(document_.cell(view.cursor).value);
            const qreal baseline = top + glyphs_.baseline();
            GlyphBatch under;
            if (inHex) {
                const int digit = view.nibble == 0 ? value >> 4 : value & 0xf;
                under.add(glyphs_.digit(digit), active.left() + glyphs_.digitOffset(digit), baseline);
            } else {
                under.add(glyphs_.character(value), active.left() + glyphs_.characterOffset(value), baseline);
            }
            // Drawn in the base colour so it reads against the text-coloured block.
            under.draw(painter_, glyphs_.font(), base_);
        }
    }
}

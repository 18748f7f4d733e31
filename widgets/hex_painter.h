#ifndef VELKOR_HEX_PAINTER_H
#define VELKOR_HEX_PAINTER_H

#include "widgets/hex_layout.h"

#include <QColor>
#include <QPalette>

class HexDocument;
class HexGlyphs;
class QPainter;

// What a hex editor shows besides its bytes.
struct HexViewState {
    qint64 topRow = 0; // the row at the top edge
    int addressDigits = 8;
    qint64 selectionStart = 0;
    qint64 selectionEnd = 0; // one past the last selected byte
    qint64 cursor = 0;
    int nibble = 0;
    HexColumn column = HexColumn::Hex;
    bool overwrite = true;
    bool cursorShown = true; // not in a disabled editor
    bool focused = false;
    bool highlighting = true;
};

// Paints the rows of a hex editor, one row at a time, so that a view costs what it shows and
// not what the document holds.
class HexPainter {
public:
    HexPainter(QPainter &painter, const HexDocument &document, const HexLayout &layout,
               const HexGlyphs &glyphs, const QPalette &palette, QPalette::ColorGroup group);

    // The rows first to last (the last may lie past the document's end), between top and bottom.
    void paint(const HexViewState &view, qint64 firstRow, qint64 lastRow, qreal top, qreal bottom);

private:
    enum Style { Plain, Changed, Selected, StyleCount };

    void paintAreas(qreal top, qreal bottom);
    void paintRow(const HexViewState &view, qint64 row);
    void paintCursor(const HexViewState &view);
    qreal rowTop(const HexViewState &view, qint64 row) const;

    QPainter &painter_;
    const HexDocument &document_;
    const HexLayout &layout_;
    const HexGlyphs &glyphs_;
    QColor text_;
    QColor base_;
    QColor address_;
    QColor addressBackground_;
    QColor separator_;
    QColor styleText_[StyleCount];
    QColor styleBackground_[StyleCount];
};

#endif

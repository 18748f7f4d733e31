#ifndef VELKOR_HEX_BUFFER_H
#define VELKOR_HEX_BUFFER_H

#include <QByteArray>
#include <QtGlobal>
#include <vector>

// One byte of an edited document and whether an edit has touched it since it was loaded.
struct HexCell {
    char value;
    bool changed;
};

using HexCells = std::vector<HexCell>;

// The bytes of a document as a gap buffer: typing moves the gap to the cursor once, after which
// every further insertion or removal there costs a constant, whatever the document's size.
class HexBuffer {
public:
    void reset(const QByteArray &bytes);

    qint64 size() const { return qint64(cells_.size()) - gapLength(); }
    const HexCell &at(qint64 pos) const {
        return cells_[std::size_t(pos < gapStart_ ? pos : pos + gapLength())];
    }
    QByteArray bytes(qint64 pos, qint64 count) const;
    HexCells cells(qint64 pos, qint64 count) const;

    void overwrite(qint64 pos, const HexCells &cells);
    void insert(qint64 pos, const HexCells &cells);
    void remove(qint64 pos, qint64 count);

private:
    qint64 gapLength() const { return gapEnd_ - gapStart_; }
    HexCell &cellAt(qint64 pos) { return cells_[std::size_t(pos < gapStart_ ? pos : pos + gapLength())]; }
    void moveGapTo(qint64 pos);
    void reserveGap(qint64 count);

    HexCells cells_;
    qint64 gapStart_ = 0;
    qint64 gapEnd_ = 0;
};

#endif

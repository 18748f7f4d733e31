/*
 * Holds the document's cells in one vector with an unused gap at the last edit point; positions at
 * or past gapStart_ skip gapLength() cells. insert and remove slide the gap to their position
 * first, then fill it from the front or swallow cells at its back.
 */
#include "hex_buffer.h"

#include <algorithm>

namespace {
// Room left behind the cursor when the gap has to grow, so that a run of typing reallocates rarely.
constexpr qint64 kMinimumGrowth = 4096;
} // namespace

void HexBuffer::reset(const QByteArray &bytes) {
    cells_.resize(std::size_t(bytes.size()));
    for (int i = 0; i < bytes.size(); ++i) {
        cells_[std::size_t(i)] = HexCell{bytes[i], false};
    }
    // The gap starts empty at the end, so at() maps every position to itself.
    gapStart_ = gapEnd_ = bytes.size();
}

QByteArray HexBuffer::bytes(qint64 pos, qint64 count) const {
    QByteArray out(int(count), Qt::Uninitialized);
    char *to = out.data();
    for (qint64 i = 0; i < count; ++i) {
        to[i] = at(pos + i).value;
    }
    return out;
}

HexCells HexBuffer::cells(qint64 pos, qint64 count) const {
    HexCells out;
    out.reserve(std::size_t(count));
    for (qint64 i = 0; i < count; ++i) {
        out.push_back(at(pos + i));
    }
    return out;
}

void HexBuffer::overwrite(qint64 pos, const HexCells &cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        cellAt(pos + qint64(i)) = cells[i];
    }
}

void HexBuffer::insert(qint64 pos, const HexCells &cells) {
    reserveGap(qint64(cells.size()));
    // Growing before moving is fine, because moving the gap keeps its length.
    moveGapTo(pos);
    std::copy(cells.begin(), cells.end(), cells_.begin() + gapStart_);
    gapStart_ += qint64(cells.size());
}

void HexBuffer::remove(qint64 pos, qint64 count) {
    moveGapTo(pos);
    // Widening the gap over the removed cells drops them from the document; their contents stay in
    // the vector until the gap is filled again.
    gapEnd_ += count;
}

void HexBuffer::moveGapTo(qint64 pos) {
    const auto base = cells_.begin();
    if (pos < gapStart_) {
        // For example, with the gap at [10,14) and pos 6, cells 6..9 move to 10..13, which leaves
        // the gap at [6,10).
        std::move_backward(base + pos, base + gapStart_, base + gapEnd_);
        gapEnd_ -= gapStart_ - pos;
    } else if (pos > gapStart_) {
        const qint64 count = pos - gapStart_;
        std::move(base + gapEnd_, base + gapEnd_ + count, base + gapStart_);
        gapEnd_ += count;
    }
    gapStart_ = pos;
}

void HexBuffer::reserveGap(qint64 count) {
    if (gapLength() >= count) {
        return;
    }
    const qint64 tail = qint64(cells_.size()) - gapEnd_;
    // With 20000 cells in the document and count 10, the new gap is 10 + max(5000, 4096) = 5010.
    const qint64 newGap = count + std::max(size() / 4, kMinimumGrowth);
    HexCells grown(std::size_t(size() + newGap));
    std::copy(cells_.begin(), cells_.begin() + gapStart_, grown.begin());
    std::copy(cells_.end() - tail, cells_.end(), grown.end() - tail);
    cells_.swap(grown);
    gapEnd_ = gapStart_ + newGap;
}

/*
 * QHexEdit is a scroll-area widget that shows a byte buffer as rows of hex digits, with optional
 * address and text columns, and edits it by keyboard and mouse. The bytes live in a HexDocument
 * the widget creates, and each change it signals comes back through documentChanged, which
 * refreshes the scroll ranges, reclamps the cursor and re-emits dataChanged. Editing state is a
 * byte position, a nibble (0 for the high digit, 1 for the low one), an anchor marking the
 * selection's other end, and the active column. placeCursor is where that state is clamped,
 * scrolled into view and repainted. Key presses pass through command, motion and edit handlers in
 * turn, and painting hands a snapshot of the state to HexPainter for the rows under the dirty
 * rectangle.
 */
#include "widgets/qhexedit.h"

#include "base/hex_digit.h"

#include "hex_document.h"
#include "hex_painter.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace {

// Positions map to rows by division by this count: with 16 bytes per row, position 35 is row 2,
// byte 3.
constexpr int kRow = HexLayout::kBytesPerRow;

// Packs the key code and modifiers into one int, dropping the keypad flag so keypad keys compare
// equal to the main ones.
int keyCombination(const QKeyEvent *event) {
    return event->key() | int(event->modifiers() & ~Qt::KeypadModifier);
}

// Fixed on every platform, as the pages' users know them from the desktop programs.
bool isUndoKey(const QKeyEvent *event) {
    return keyCombination(event) == int(Qt::CTRL | Qt::Key_Z);
}

bool isRedoKey(const QKeyEvent *event) {
    const int combination = keyCombination(event);
    // Both the Ctrl+Y and the Ctrl+Shift+Z conventions count as redo.
    return combination == int(Qt::CTRL | Qt::Key_Y) || combination == int(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
}

bool isEraseKey(const QKeyEvent *event) {
    // Delete and Backspace with any modifier are not erase keys and fall through to other
    // handling.
    return event->modifiers() == Qt::NoModifier &&
           (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace);
}

QFont monospaceFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Some platforms (the offscreen one among them) answer with a proportional font.
    if (!QFontInfo(font).fixedPitch()) {
        // Asking for a generic family plus the TypeWriter hint lets font matching pick a
        // fixed-pitch face instead.
        font.setFamily(QStringLiteral("monospace"));
        font.setStyleHint(QFont::TypeWriter);
    }
    return font;
}

} // namespace

QHexEdit::QHexEdit(QWidget *parent)
    : QAbstractScrollArea(parent), document_(new HexDocument(this)), glyphs_(font()) {
    setFont(monospaceFont());
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    connect(document_, &HexDocument::changed, this, &QHexEdit::documentChanged);
    updateScrollBars();
}

void QHexEdit::setData(const QByteArray &data) {
    // Cursor, nibble and anchor go back to the start before the new bytes replace the old ones.
    placeCursor(0, 0, 0);
    document_->setData(data);
    horizontalScrollBar()->setValue(0);
}

QByteArray QHexEdit::data() const {
    return document_->data();
}

void QHexEdit::setAddressArea(bool show) {
    addressArea_ = show;
    relayout();
}

void QHexEdit::setAsciiArea(bool show) {
    asciiArea_ = show;
    if (!show) {
        // With the text column hidden, typing and copying must not target it, so the cursor moves
        // to the hex column.
        column_ = HexColumn::Hex;
    }
    relayout();
}

void QHexEdit::setHighlighting(bool on) {
    highlighting_ = on;
    viewport()->update();
}

void QHexEdit::setAddressWidth(int digits) {
    addressWidth_ = digits;
    relayout();
}

int QHexEdit::addressWidth() const {
    // Counts the hex digits of the last row's start offset. With 300 bytes and 16 per row,
    // rowCount is 19, the last row starts at 288 (0x120), and the loop yields 3; the configured
    // width is a minimum, never a cap.
    int needed = 1;
    for (qint64 lastRowStart = (rowCount() - 1) * kRow; lastRowStart > 0xf; lastRowStart >>= 4) {
        ++needed;
    }
    return std::max(addressWidth_, needed);
}

void QHexEdit::setOverwriteMode(bool on) {
    // An unchanged mode skips both the repaint and the signal.
    if (overwrite_ == on) {
        return;
    }
    overwrite_ = on;
    viewport()->update();
    emit overwriteModeChanged(on);
}

bool QHexEdit::isByteChanged(qint64 pos) const {
    // Out-of-range positions, including the append position, read as unchanged rather than
    // reaching cell().
    return pos >= 0 && pos < document_->size() && document_->cell(pos).changed;
}

void QHexEdit::undo() {
    if (readOnly_) {
        return;
    }
    // The document returns the position it changed, or a negative value when there was nothing to
    // undo; the cursor collapses there on the high digit.
    const qint64 pos = document_->undo();
    if (pos >= 0) {
        placeCursor(pos, 0, pos);
    }
}

void QHexEdit::redo() {
    if (readOnly_) {
        return;
    }
    const qint64 pos = document_->redo();
    if (pos >= 0) {
        placeCursor(pos, 0, pos);
    }
}

bool QHexEdit::event(QEvent *event) {
    // Our keys win over window shortcuts while the editor has the focus.
    if (event->type() == QEvent::ShortcutOverride) {
        // Accepting the override makes the key arrive as a normal KeyPress here instead of firing
        // a window shortcut. Erase keys are claimed only when editable, so a read-only editor lets
        // them reach the window.
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll) || isUndoKey(key) ||
            isRedoKey(key) || (!readOnly_ && isEraseKey(key))) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void QHexEdit::changeEvent(QEvent *event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // Row height and digit widths depend on the font, so the glyph metrics, scroll ranges and
        // size hint all follow it.
        glyphs_ = HexGlyphs(font());
        relayout();
    } else if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange ||
               event->type() == QEvent::ActivationChange) {
        // These changes alter the colour group or the focus look chosen in paintEvent, so a
        // repaint is enough.
        viewport()->update();
    }
}

HexLayout QHexEdit::layout() const {
    // Built fresh each time from the current metrics, address width and column flags, so it never
    // lags behind a setting.
    return HexLayout(glyphs_.digitWidth(), glyphs_.characterWidth(), addressWidth(), addressArea_,
                     asciiArea_);
}

// The row after the last full one is always there, for the cursor that appends.
qint64 QHexEdit::rowCount() const {
    // 32 bytes at 16 per row give 3 rows, the third empty and holding only the append position; an
    // empty document still has 1.
    return document_->size() / kRow + 1;
}

int QHexEdit::visibleRows() const {
    // A partly visible row does not count; the minimum of 1 keeps page steps and scroll ranges
    // from collapsing on a tiny viewport.
    return std::max(1, int(viewport()->height() / glyphs_.rowHeight()));
}

void QHexEdit::documentChanged() {
    // Scroll ranges are updated first so the scrolling inside placeCursor works against the new
    // row count; placeCursor then clamps the cursor to the new size.
    updateScrollBars();
    placeCursor(cursor_, nibble_, anchor_);
    emit dataChanged();
}

void QHexEdit::relayout() {
    updateScrollBars();
    updateGeometry();
    viewport()->update();
}

QSize QHexEdit::sizeHint() const {
    const int scrollBar =
        verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff ? 0 : verticalScrollBar()->sizeHint().width();
    // Content width plus the frame on both sides plus the vertical bar, unless that bar is always
    // off; the height is left to the base class.
    const int width = static_cast<int>(std::ceil(layout().width())) + 2 * frameWidth() + scrollBar;
    return QSize(width, QAbstractScrollArea::sizeHint().height());
}

void QHexEdit::updateScrollBars() {
    const int rows = visibleRows();
    QScrollBar *vertical = verticalScrollBar();
    // The vertical bar counts rows, and its maximum leaves the last row on the bottom line: 19
    // rows with 10 visible give a range of 0 to 9.
    vertical->setRange(0, int(std::max<qint64>(0, rowCount() - rows)));
    vertical->setPageStep(rows);
    vertical->setSingleStep(1);

    const int width = viewport()->width();
    QScrollBar *horizontal = horizontalScrollBar();
    // The horizontal bar counts pixels of content wider than the viewport.
    horizontal->setRange(0, std::max(0, int(std::ceil(layout().width())) - width));
    horizontal->setPageStep(width);
    horizontal->setSingleStep(int(glyphs_.digitWidth()));
}

void QHexEdit::ensureCursorVisible() {
    const qint64 row = cursor_ / kRow;
    const int rows = visibleRows();
    QScrollBar *vertical = verticalScrollBar();
    // Scrolls by the least amount: with 10 visible rows from row 0, a cursor on row 12 sets the
    // value to 3, putting it on the bottom line.
    if (row < vertical->value()) {
        vertical->setValue(int(row));
    } else if (row >= vertical->value() + rows) {
        vertical->setValue(int(row - rows + 1));
    }

    const HexLayout layout = this->layout();
    const int byte = int(cursor_ % kRow);
    const bool inHex = column_ == HexColumn::Hex;
    // In the hex column the target is the exact digit under the nibble, not the whole byte.
    const qreal left = inHex ? layout.hexX(byte, nibble_) : layout.textX(byte);
    const qreal right = left + (inHex ? layout.digitWidth() : layout.characterWidth());
    QScrollBar *horizontal = horizontalScrollBar();
    if (left < horizontal->value()) {
        horizontal->setValue(int(std::floor(left)));
    } else if (right > horizontal->value() + viewport()->width()) {
        horizontal->setValue(int(std::ceil(right)) - viewport()->width());
    }
}

void QHexEdit::placeCursor(qint64 pos, int nibble, qint64 anchor) {
    const qint64 size = document_->size();
    // The append position, equal to size, is valid; nothing past it is.
    pos = std::clamp<qint64>(pos, 0, size);
    const bool moved = pos != cursor_;
    cursor_ = pos;
    // At the append position there is no byte whose low digit could be edited, so the nibble is
    // forced to the high one.
    nibble_ = pos == size ? 0 : nibble;
    anchor_ = std::clamp<qint64>(anchor, 0, size);
    ensureCursorVisible();
    viewport()->update();
    // Only a real move emits the address signal; nibble or anchor changes alone do not.
    if (moved) {
        emit currentAddressChanged(pos);
    }
}

void QHexEdit::paintEvent(QPaintEvent *event) {
    const QRect dirty = event->rect();
    const qreal rowHeight = glyphs_.rowHeight();
    HexViewState view;
    view.topRow = verticalScrollBar()->value();
    view.addressDigits = addressWidth();
    view.selectionStart = selectionStart();
    view.selectionEnd = selectionEnd();
    view.cursor = cursor_;
    view.nibble = nibble_;
    view.column = column_;
    view.overwrite = overwrite_;
    view.cursorShown = isEnabled();
    view.focused = hasFocus();
    view.highlighting = highlighting_;
    const qint64 firstRow = view.topRow + qint64(dirty.top() / rowHeight);
    // Dirty pixels map to rows from the top scroll row; the last row is capped at rowCount - 1 so
    // no rows past the data are painted.
    const qint64 lastRow = std::min(rowCount() - 1, view.topRow + qint64(dirty.bottom() / rowHeight));

    QPainter painter(viewport());
    // Shifting the painter by the horizontal scroll lets the layout work in content coordinates.
    painter.translate(-horizontalScrollBar()->value(), 0);
    const QPalette::ColorGroup group = !isEnabled()       ? QPalette::Disabled
                                       : isActiveWindow() ? QPalette::Active
                                                          : QPalette::Inactive;
    const HexLayout layout = this->layout();
    HexPainter(painter, *document_, layout, glyphs_, palette(), group)
        .paint(view, firstRow, lastRow, dirty.top(), dirty.bottom() + 1);
}

void QHexEdit::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void QHexEdit::keyPressEvent(QKeyEvent *event) {
    // Commands are tried before motions and edits, and keys nobody handles go to the base class,
    // which scrolls.
    if (commandByKey(event) || moveByKey(event) || editByKey(event)) {
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

bool QHexEdit::commandByKey(QKeyEvent *event) {
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
    } else if (event->matches(QKeySequence::SelectAll)) {
        // Selecting all puts the cursor at the end and the anchor at 0.
        placeCursor(document_->size(), 0, 0);
    } else if (isUndoKey(event)) {
        undo();
    } else if (isRedoKey(event)) {
        redo();
    } else if (event->key() == Qt::Key_Insert && event->modifiers() == Qt::NoModifier) {
        setOverwriteMode(!overwrite_);
    } else {
        return false;
    }
    return true;
}

bool QHexEdit::moveByKey(QKeyEvent *event) {
    struct MotionKey {
        QKeySequence::StandardKey move;
        QKeySequence::StandardKey select;
        Motion motion;
    };
    static const MotionKey motionKeys[] = {
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, Motion::PreviousStep},
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, Motion::NextStep},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, Motion::PreviousRow},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, Motion::NextRow},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, Motion::PreviousPage},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, Motion::NextPage},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, Motion::RowStart},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, Motion::RowEnd},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, Motion::DataStart},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, Motion::DataEnd},
    };
    for (const MotionKey &key : motionKeys) {
        if (event->matches(key.move) || event->matches(key.select)) {
            // Whether the select sequence matched decides if the anchor stays put.
            move(key.motion, event->matches(key.select));
            return true;
        }
    }
    return false;
}

void QHexEdit::move(Motion motion, bool select) {
    const qint64 size = document_->size();
    const qint64 rowStart = cursor_ - cursor_ % kRow;
    const qint64 page = qint64(visibleRows()) * kRow;
    // Without a selection the hex column steps from digit to digit; selections grow by bytes.
    const bool digitSteps = column_ == HexColumn::Hex && !select;
    // Digit steps count nibbles: cursor 5 on nibble 1 gives step 11; NextStep makes 12, byte 6
    // nibble 0, and PreviousStep makes 10, byte 5 nibble 0.
    const qint64 step = digitSteps ? 2 * cursor_ + nibble_ : cursor_;
    qint64 pos = cursor_;
    int nibble = select ? 0 : nibble_;
    switch (motion) {
    case Motion::PreviousStep:
    case Motion::NextStep: {
        // Stepping left from 0 stays at 0; going past the end is clamped later by placeCursor.
        const qint64 next = std::max<qint64>(0, step + (motion == Motion::NextStep ? 1 : -1));
        pos = digitSteps ? next / 2 : next;
        nibble = digitSteps ? int(next % 2) : 0;
        break;
    }
    case Motion::PreviousRow:
        // On the first row the cursor stays where it is.
        pos = cursor_ >= kRow ? cursor_ - kRow : cursor_;
        break;
    case Motion::NextRow:
        pos = cursor_ + kRow;
        break;
    case Motion::PreviousPage:
        // Keeps the column: with 16 per row, cursor 37 and a 160-byte page stops at 5 instead of
        // going below 0.
        pos = std::max(cursor_ - page, cursor_ % kRow);
        break;
    case Motion::NextPage:
        pos = cursor_ + page;
        break;
    case Motion::RowStart:
        pos = rowStart;
        nibble = 0;
        break;
    case Motion::RowEnd:
        // A selection takes in the row's last byte; the cursor stops on it.
        pos = rowStart + (select ? kRow : kRow - 1);
        nibble = 0;
        break;
    case Motion::DataStart:
        pos = 0;
        nibble = 0;
        break;
    case Motion::DataEnd:
        pos = size;
        break;
    }
    // Without selection the anchor follows the cursor, collapsing any selection.
    placeCursor(pos, nibble, select ? anchor_ : std::clamp<qint64>(pos, 0, size));
}

bool QHexEdit::editByKey(QKeyEvent *event) {
    if (readOnly_) {
        return false;
    }
    if (isEraseKey(event)) {
        erase(event->key() == Qt::Key_Backspace);
        return true;
    }
    const QString text = event->text();
    // Only single characters without Ctrl, Alt or Meta are typed, so shortcuts that reach here are
    // not inserted.
    if (text.size() != 1 ||
        (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        return false;
    }
    if (column_ == HexColumn::Hex) {
        const int digit = base::hexDigitValue(text.at(0).toLatin1());
        if (digit < 0) {
            return false;
        }
        typeHexDigit(digit);
        return true;
    }
    const ushort code = text.at(0).unicode();
    // Only characters the text column shows as themselves can be typed; others, and anything above
    // 0xff, are refused.
    if (code > 0xff || hexTextChar(static_cast<unsigned char>(code)) != code) {
        return false;
    }
    typeCharacter(char(code));
    return true;
}

void QHexEdit::typeHexDigit(int digit) {
    const qint64 pos = cursor_;
    const int nibble = nibble_;
    // A new byte with a zero low digit appears at the end, or in insert mode on the high digit.
    // The second digit in insert mode then takes the else branch and overwrites that byte's low
    // half.
    if (pos == document_->size() || (!overwrite_ && nibble == 0)) {
        document_->insert(pos, QByteArray(1, char(digit << 4)));
    } else {
        const int old = static_cast<unsigned char>(document_->cell(pos).value);
        // Only the addressed half changes: byte 0xAB with digit 3 on nibble 1 becomes 0xA3.
        const int value = nibble == 0 ? (old & 0x0f) | (digit << 4) : (old & 0xf0) | digit;
        document_->overwrite(pos, QByteArray(1, char(value)));
    }
    // After the high digit the cursor stays on the byte for its low digit; after the low one it
    // moves to the next byte.
    if (nibble == 0) {
        placeCursor(pos, 1, pos);
    } else {
        placeCursor(pos + 1, 0, pos + 1);
    }
}

void QHexEdit::typeCharacter(char character) {
    const qint64 pos = cursor_;
    if (pos == document_->size() || !overwrite_) {
        document_->insert(pos, QByteArray(1, character));
    } else {
        document_->overwrite(pos, QByteArray(1, character));
    }
    placeCursor(pos + 1, 0, pos + 1);
}

void QHexEdit::erase(bool backwards) {
    qint64 from = cursor_;
    qint64 count = 1;
    // A selection is erased whole, whichever key was pressed; otherwise Backspace takes the byte
    // before the cursor and Delete the one under it, and each does nothing at its edge.
    if (hasSelection()) {
        from = selectionStart();
        count = selectionEnd() - from;
    } else if (backwards) {
        if (cursor_ == 0) {
            return;
        }
        from = cursor_ - 1;
    } else if (cursor_ == document_->size()) {
        return;
    }
    // Overwrite mode keeps the size: erased bytes become zeros.
    if (overwrite_) {
        // Zeroing keeps the cursor's range of positions unchanged.
        document_->overwrite(from, QByteArray(int(count), '\0'));
    } else {
        document_->remove(from, count);
    }
    placeCursor(from, 0, from);
}

void QHexEdit::copySelection() {
    if (!hasSelection()) {
        return;
    }
    const QByteArray bytes = document_->bytes(selectionStart(), selectionEnd() - selectionStart());
    auto *mime = new QMimeData;
    // Raw bytes go out as octet-stream, while the text form follows the active column:
    // space-separated hex pairs, or the characters the text column shows.
    mime->setData(QStringLiteral("application/octet-stream"), bytes);
    if (column_ == HexColumn::Hex) {
        mime->setText(QString::fromLatin1(bytes.toHex(' ')));
    } else {
        QByteArray shown(bytes.size(), Qt::Uninitialized);
        std::transform(bytes.begin(), bytes.end(), shown.begin(),
                       [](char byte) { return hexTextChar(static_cast<unsigned char>(byte)); });
        mime->setText(QString::fromLatin1(shown));
    }
    // The clipboard takes ownership of the mime data.
    QGuiApplication::clipboard()->setMimeData(mime);
}

HexHit QHexEdit::hitAt(const QPoint &point, qint64 *pos) const {
    // Clicks below the data fall on rows past the end, and the clamp below turns them into the
    // append position.
    const qint64 row = verticalScrollBar()->value() + qint64(std::floor(point.y() / glyphs_.rowHeight()));
    const HexHit hit = layout().hit(point.x() + horizontalScrollBar()->value());
    *pos = std::clamp<qint64>(row * kRow + hit.byte, 0, document_->size());
    return hit;
}

void QHexEdit::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    qint64 pos = 0;
    const HexHit hit = hitAt(event->pos(), &pos);
    column_ = hit.column;
    // Shift extends from the existing anchor, and a later drag grows from there too.
    if (event->modifiers() & Qt::ShiftModifier) {
        pressed_ = anchor_;
        placeCursor(pos, 0, anchor_);
    } else {
        pressed_ = pos;
        placeCursor(pos, hit.nibble, pos);
    }
}

void QHexEdit::mouseMoveEvent(QMouseEvent *event) {
    if (!(event->buttons() & Qt::LeftButton)) {
        return;
    }
    // Dragging beyond the top or bottom edge scrolls the selection on.
    if (event->pos().y() < 0) {
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    } else if (event->pos().y() >= viewport()->height()) {
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    }
    qint64 pos = 0;
    hitAt(event->pos(), &pos);
    // The bytes under both the press and the pointer belong to the selection.
    if (pos > pressed_) {
        // Press at 10, pointer at 13: anchor 10, cursor 14, covering bytes 10 to 13; dragging back
        // to 7 gives cursor 7, anchor 11.
        placeCursor(pos + 1, 0, pressed_);
    } else if (pos < pressed_) {
        placeCursor(pos, 0, pressed_ + 1);
    } else {
        // Back over the pressed byte, the selection collapses and the clicked nibble is kept.
        placeCursor(pressed_, nibble_, pressed_);
    }
}

// The press began a gesture of ours, so its release is ours too and goes no further up.
void QHexEdit::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
    }
}

void QHexEdit::focusInEvent(QFocusEvent *event) {
    QAbstractScrollArea::focusInEvent(event);
    // The cursor is drawn differently with and without focus, so the viewport repaints on each
    // change.
    viewport()->update();
}

void QHexEdit::focusOutEvent(QFocusEvent *event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

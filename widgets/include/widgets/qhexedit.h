#ifndef VELKOR_QHEXEDIT_H
#define VELKOR_QHEXEDIT_H

#include "widgets/hex_glyphs.h"
#include "widgets/hex_layout.h"

#include <QAbstractScrollArea>
#include <QByteArray>

class HexDocument;

// A hex editor: addresses, the bytes as hex digits and as text, a cursor in either column,
// selection and copy, typing over or between bytes, edited bytes highlighted, undo and redo.
// It offers what the pages use of the hex editor library they were written for, under the same names.
class QHexEdit : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit QHexEdit(QWidget *parent = nullptr);

    // Replaces the bytes; the cursor goes to the start, highlights and the undo history are dropped.
    void setData(const QByteArray &data);
    QByteArray data() const;

    void setAddressArea(bool show);
    bool addressArea() const { return addressArea_; }
    void setAsciiArea(bool show);
    bool asciiArea() const { return asciiArea_; }
    void setHighlighting(bool on);
    bool highlighting() const { return highlighting_; }
    // The fewest hex digits an address shows; more when the data need them.
    void setAddressWidth(int digits);
    int addressWidth() const;
    // Typing replaces bytes; when off it inserts them.
    void setOverwriteMode(bool on);
    bool overwriteMode() const { return overwrite_; }
    // Moving, selecting and copying still work; edits do not.
    void setReadOnly(bool on) { readOnly_ = on; }
    bool isReadOnly() const { return readOnly_; }

    // The address of the byte under the cursor (the data's size when it sits past the end).
    qint64 currentAddress() const { return cursor_; }
    // Whether an edit has touched the byte since the data were set.
    bool isByteChanged(qint64 pos) const;

    // Wide enough for a whole row: addresses, the bytes and their text.
    QSize sizeHint() const override;

public slots:
    void undo();
    void redo();

signals:
    void dataChanged();
    void currentAddressChanged(qint64 address);
    void overwriteModeChanged(bool on);

protected:
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    enum class Motion {
        PreviousStep,
        NextStep,
        PreviousRow,
        NextRow,
        PreviousPage,
        NextPage,
        RowStart,
        RowEnd,
        DataStart,
        DataEnd
    };

    HexLayout layout() const;
    qint64 rowCount() const;
    int visibleRows() const;
    void documentChanged();
    void relayout();
    void updateScrollBars();
    void ensureCursorVisible();

    // Every cursor and selection change goes through here; a selection runs between anchor and cursor.
    void placeCursor(qint64 pos, int nibble, qint64 anchor);
    bool hasSelection() const { return anchor_ != cursor_; }
    qint64 selectionStart() const { return std::min(anchor_, cursor_); }
    qint64 selectionEnd() const { return std::max(anchor_, cursor_); }

    bool commandByKey(QKeyEvent *event);
    bool moveByKey(QKeyEvent *event);
    void move(Motion motion, bool select);
    bool editByKey(QKeyEvent *event);
    void typeHexDigit(int digit);
    void typeCharacter(char character);
    void erase(bool backwards);
    void copySelection();
    // The place under a point of the viewport, and the address of its byte in pos.
    HexHit hitAt(const QPoint &point, qint64 *pos) const;

    HexDocument *document_;
    HexGlyphs glyphs_;
    bool addressArea_ = true;
    bool asciiArea_ = true;
    bool highlighting_ = true;
    bool overwrite_ = true;
    bool readOnly_ = false;
    int addressWidth_ = 4;
    qint64 cursor_ = 0;
    int nibble_ = 0;
    qint64 anchor_ = 0;
    qint64 pressed_ = 0;
    HexColumn column_ = HexColumn::Hex;
};

#endif

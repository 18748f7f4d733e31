#ifndef VELKOR_HEX_DOCUMENT_H
#define VELKOR_HEX_DOCUMENT_H

#include "hex_buffer.h"

#include <QObject>
#include <QUndoStack>

// The bytes a hex editor shows, the marks of the bytes edited since they were loaded, and the
// history of edits. Positions passed in lie within the document (an insertion may be at its end).
class HexDocument : public QObject {
    Q_OBJECT

public:
    explicit HexDocument(QObject *parent = nullptr);

    // Starts over: no edit marks, no history.
    void setData(const QByteArray &bytes);
    QByteArray data() const { return buffer_.bytes(0, buffer_.size()); }
    QByteArray bytes(qint64 pos, qint64 count) const { return buffer_.bytes(pos, count); }
    qint64 size() const { return buffer_.size(); }
    const HexCell &cell(qint64 pos) const { return buffer_.at(pos); }

    // Each call is one step of the history. Overwriting a byte with its own value leaves it unmarked.
    void overwrite(qint64 pos, const QByteArray &bytes);
    void insert(qint64 pos, const QByteArray &bytes);
    void remove(qint64 pos, qint64 count);

    bool canUndo() const { return history_.canUndo(); }
    bool canRedo() const { return history_.canRedo(); }
    // Both give the position of the step taken back or taken again, where the cursor belongs,
    // or -1 when there was no such step.
    qint64 undo();
    qint64 redo();

signals:
    // The bytes or their marks changed.
    void changed();

private:
    friend class HexEditCommand;
    void edited(qint64 pos);

    HexBuffer buffer_;
    QUndoStack history_;
    qint64 lastEdit_ = -1;
};

#endif

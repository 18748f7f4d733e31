/*
 * Records each edit to the buffer as an undo command that holds the cells it replaces, inserts or
 * removes, together with their edit marks. Pushing a command onto the QUndoStack runs its redo at
 * once, so the public edit calls change the buffer through the history rather than directly.
 * Either direction ends in edited, which stores the step's position for undo and redo to return
 * and emits changed.
 */
#include "hex_document.h"

#include <QUndoCommand>

// One step of the history; it keeps what it needs to take itself back exactly, marks included.
class HexEditCommand : public QUndoCommand {
public:
    HexEditCommand(HexDocument &document, qint64 pos) : pos_(pos), document_(document) {}

    // Subclasses receive the buffer as an argument because only this base class is HexDocument's
    // friend.
    void redo() final {
        apply(document_.buffer_);
        document_.edited(pos_);
    }
    void undo() final {
        revert(document_.buffer_);
        document_.edited(pos_);
    }

protected:
    virtual void apply(HexBuffer &buffer) = 0;
    virtual void revert(HexBuffer &buffer) = 0;

    const qint64 pos_;

private:
    HexDocument &document_;
};

namespace {

class OverwriteCommand : public HexEditCommand {
public:
    OverwriteCommand(HexDocument &document, qint64 pos, const HexCells &before, const QByteArray &bytes)
        : HexEditCommand(document, pos), before_(before) {
        after_.reserve(before.size());
        for (std::size_t i = 0; i < before.size(); ++i) {
            const char value = bytes[int(i)];
            // A byte stays marked if it already was, and becomes marked only when its value
            // differs: writing 0x41 over an unmarked 0x41 keeps changed false, while writing 0x42
            // sets it.
            after_.push_back(HexCell{value, before[i].changed || before[i].value != value});
        }
    }

private:
    void apply(HexBuffer &buffer) override { buffer.overwrite(pos_, after_); }
    void revert(HexBuffer &buffer) override { buffer.overwrite(pos_, before_); }

    const HexCells before_;
    HexCells after_;
};

class InsertCommand : public HexEditCommand {
public:
    InsertCommand(HexDocument &document, qint64 pos, const QByteArray &bytes)
        : HexEditCommand(document, pos) {
        inserted_.reserve(std::size_t(bytes.size()));
        for (char value : bytes) {
            // Every inserted byte is marked, whatever its value.
            inserted_.push_back(HexCell{value, true});
        }
    }

private:
    void apply(HexBuffer &buffer) override { buffer.insert(pos_, inserted_); }
    void revert(HexBuffer &buffer) override { buffer.remove(pos_, qint64(inserted_.size())); }

    HexCells inserted_;
};

class RemoveCommand : public HexEditCommand {
public:
    RemoveCommand(HexDocument &document, qint64 pos, const HexCells &removed)
        : HexEditCommand(document, pos), removed_(removed) {}

private:
    void apply(HexBuffer &buffer) override { buffer.remove(pos_, qint64(removed_.size())); }
    // The removed cells go back with their old marks, so undo restores the highlighting exactly.
    void revert(HexBuffer &buffer) override { buffer.insert(pos_, removed_); }

    const HexCells removed_;
};

} // namespace

HexDocument::HexDocument(QObject *parent) : QObject(parent) {}

void HexDocument::setData(const QByteArray &bytes) {
    // Clearing the history first drops the commands that refer to positions in the old data.
    history_.clear();
    buffer_.reset(bytes);
    lastEdit_ = -1;
    emit changed();
}

void HexDocument::overwrite(qint64 pos, const QByteArray &bytes) {
    Q_ASSERT(pos >= 0 && pos + bytes.size() <= size());
    // The cells under the range are read before the push, because the push applies the command
    // immediately.
    history_.push(new OverwriteCommand(*this, pos, buffer_.cells(pos, bytes.size()), bytes));
}

void HexDocument::insert(qint64 pos, const QByteArray &bytes) {
    Q_ASSERT(pos >= 0 && pos <= size());
    history_.push(new InsertCommand(*this, pos, bytes));
}

void HexDocument::remove(qint64 pos, qint64 count) {
    Q_ASSERT(pos >= 0 && count >= 0 && pos + count <= size());
    history_.push(new RemoveCommand(*this, pos, buffer_.cells(pos, count)));
}

qint64 HexDocument::undo() {
    if (!history_.canUndo()) {
        return -1;
    }
    history_.undo();
    return lastEdit_;
}

qint64 HexDocument::redo() {
    if (!history_.canRedo()) {
        return -1;
    }
    history_.redo();
    return lastEdit_;
}

void HexDocument::edited(qint64 pos) {
    lastEdit_ = pos;
    emit changed();
}

/*
 * Checks the gap buffer that holds the hex editor's cells, and the document built on it. A long
 * random run of edits is applied both to HexBuffer and to two plain QByteArrays, one for values
 * and one for changed marks, and the results must match. The HexDocument tests take a snapshot of
 * data and marks after each edit, then undo back to the start and redo to the end, checking every
 * snapshot on the way. They also check that undo and redo report where the step was made, that
 * they return -1 when nothing is left, and that setData clears both history and marks.
 */
#include "widgets/hex_buffer.h"
#include "widgets/hex_document.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

// Gives one character per byte, '1' for a changed cell and '0' for the rest, so marks can be
// compared as strings like "011000".
QByteArray marksOf(const HexDocument &document) {
    QByteArray marks;
    for (qint64 pos = 0; pos < document.size(); ++pos) {
        marks.append(document.cell(pos).changed ? '1' : '0');
    }
    return marks;
}

} // namespace

class HexDocumentTest : public QObject {
    Q_OBJECT

private slots:
    // The gap moves, grows and shrinks under a long random run of edits; the values and marks
    // must stay those of plain arrays edited the same way.
    void bufferFollowsPlainArrays() {
        // A fixed seed makes every run take the same edits, so a failing step can be reproduced.
        QRandomGenerator random(20240611);
        HexBuffer buffer;
        QByteArray values("0123456789");
        QByteArray marks(values.size(), '0');
        buffer.reset(values);
        for (int step = 0; step < 3000; ++step) {
            const int size = values.size();
            // pos runs from 0 to size inclusive, so insertions at the very end are tried; a
            // removal at size gets a count of 0.
            const int pos = int(random.bounded(size + 1));
            const int kind = int(random.bounded(3));
            if (kind == 0) {
                // Now and then a large insertion, so that the gap has to grow.
                const int count = int(random.bounded(step % 50 == 0 ? 6000 : 8));
                HexCells cells;
                QByteArray bytes;
                for (int i = 0; i < count; ++i) {
                    const char value = char(random.bounded(256));
                    // Inserted cells alternate between marked and unmarked, so the marks show
                    // whether insert keeps each cell's own flag.
                    cells.push_back(HexCell{value, (i % 2) == 0});
                    bytes.append(value);
                    marks.insert(pos + i, (i % 2) == 0 ? '1' : '0');
                }
                buffer.insert(pos, cells);
                values.insert(pos, bytes);
            } else if (kind == 1) {
                // A count between 0 and size - pos keeps the removal inside the data.
                const int count = int(random.bounded(size - pos + 1));
                buffer.remove(pos, count);
                values.remove(pos, count);
                marks.remove(pos, count);
            } else if (pos < size) {
                const char value = char(random.bounded(256));
                buffer.overwrite(pos, HexCells{HexCell{value, true}});
                values[pos] = value;
                marks[pos] = '1';
            }
            // The size is checked after every step, so a drift fails at the step where it starts
            // rather than at the end.
            QCOMPARE(buffer.size(), qint64(values.size()));
        }
        QCOMPARE(buffer.bytes(0, buffer.size()), values);
        QByteArray bufferMarks;
        for (const HexCell &cell : buffer.cells(0, buffer.size())) {
            bufferMarks.append(cell.changed ? '1' : '0');
        }
        QCOMPARE(bufferMarks, marks);
    }

    // Every step taken back restores the bytes and the marks exactly as they were before it;
    // every step taken again restores them as they were after it.
    void undoAndRedoRestoreBytesAndMarks() {
        HexDocument document;
        document.setData(QByteArray("\x00\x11\x22\x33\x44\x55", 6));
        // states[0] holds the data as set; states[i] holds the data after the i-th edit.
        QVector<QPair<QByteArray, QByteArray>> states{{document.data(), marksOf(document)}};
        const auto record = [&] { states.append({document.data(), marksOf(document)}); };

        document.overwrite(1, QByteArray("\xaa\xbb", 2));
        record();
        document.insert(0, QByteArray("\x01", 1));
        record();
        document.remove(2, 3); // takes out two marked bytes and an unmarked one
        record();
        document.insert(document.size(), QByteArray("zz"));
        record();
        document.overwrite(0, QByteArray("\x01", 1)); // same value: stays as it was
        record();

        // Trace: the overwrite marks bytes 1 and 2 (011000). The insert at 0 adds a marked byte
        // (1011000). Removing positions 2 to 4 leaves 01 00 44 55 with marks 1000. Appending "zz"
        // gives 100011.
        QCOMPARE(states[1].second, QByteArray("011000"));
        QCOMPARE(states[3].second, QByteArray("1000"));
        QCOMPARE(states[4].second, QByteArray("100011"));
        // Overwriting byte 0 with its own value 0x01 changes neither data nor marks. It is still a
        // step: the loop below needs all five undos to return >= 0.
        QCOMPARE(states[5], states[4]);

        for (int i = states.size() - 1; i > 0; --i) {
            QVERIFY(document.undo() >= 0);
            QCOMPARE(document.data(), states[i - 1].first);
            QCOMPARE(marksOf(document), states[i - 1].second);
        }
        // After the fifth undo nothing is left to take back; redo ends the same way once all five
        // steps are taken again.
        QCOMPARE(document.undo(), qint64(-1));
        for (int i = 1; i < states.size(); ++i) {
            QVERIFY(document.redo() >= 0);
            QCOMPARE(document.data(), states[i].first);
            QCOMPARE(marksOf(document), states[i].second);
        }
        QCOMPARE(document.redo(), qint64(-1));
    }

    void undoGivesThePositionOfTheStep() {
        HexDocument document;
        document.setData(QByteArray(64, 'x'));
        document.overwrite(40, "a");
        document.remove(7, 2);
        // Undo returns the position of the step it takes back: the removal at 7 first, then the
        // overwrite at 40. Redo then returns 40 for that overwrite.
        QCOMPARE(document.undo(), qint64(7));
        QCOMPARE(document.undo(), qint64(40));
        QCOMPARE(document.redo(), qint64(40));
    }

    void setDataDropsHistoryAndMarks() {
        HexDocument document;
        document.setData("abc");
        document.overwrite(0, "z");
        // The spy is attached after the edit, so it counts only setData's signal, which must come
        // exactly once.
        QSignalSpy changed(&document, &HexDocument::changed);
        document.setData("def");
        QCOMPARE(changed.count(), 1);
        QVERIFY(!document.canUndo());
        QVERIFY(!document.cell(0).changed);
        QCOMPARE(document.data(), QByteArray("def"));
    }
};

QTEST_GUILESS_MAIN(HexDocumentTest)
#include "hex_document_test.moc"

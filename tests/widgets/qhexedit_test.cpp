/*
 * Drives QHexEdit with real mouse and key events on a shown widget. It checks the data, the cursor
 * address, the changed-byte marks, the clipboard, scrolling and the address width. The helpers
 * compute viewport points from the same HexGlyphs and HexLayout the editor uses, so a click lands
 * on a chosen byte and nibble in the hex or text column. init builds a fresh 900x300 editor for
 * every test function and waits until it is exposed before any event is sent. Data-driven tests
 * pair a _data function, which adds columns and rows, with a body that reads them through QFETCH
 * and QTEST.
 */
#include "widgets/hex_glyphs.h"
#include "widgets/hex_layout.h"
#include "widgets/qhexedit.h"

#include <QClipboard>
#include <QMimeData>
#include <QScrollBar>
#include <QtTest>
#include <memory>

namespace {

// The explicit length of 4 keeps the leading zero byte from ending the string.
const QByteArray kFour("\x00\x11\x22\x33", 4);

// The changed-byte colour of the painter; the test looks for it in a grabbed image.
const QRgb kChangedBackground = qRgb(0xff, 0xf3, 0x9b);

// The middle of a byte's digit or character on the viewport, as the editor lays it out.
QPoint pointOf(const QHexEdit &editor, HexColumn column, qint64 pos, int nibble = 0) {
    const HexGlyphs glyphs(editor.font());
    const HexLayout layout(glyphs.digitWidth(), glyphs.characterWidth(), editor.addressWidth(),
                           editor.addressArea(), editor.asciiArea());
    // The code treats the vertical scroll value as a count of rows. pos is first split into a byte
    // within its row and a row made relative to the top visible row. With 16 bytes per row, which
    // the cursor tests below expect, pos 17 is byte 1 of row 1.
    const int byte = int(pos % HexLayout::kBytesPerRow);
    // nibble picks the high (0) or low digit of the byte in the hex column. In either column the
    // point is the middle of the glyph, and y is half a row height into the row.
    const qreal x = column == HexColumn::Hex ? layout.hexX(byte, nibble) + layout.digitWidth() / 2
                                             : layout.textX(byte) + layout.characterWidth() / 2;
    const qint64 row = pos / HexLayout::kBytesPerRow - editor.verticalScrollBar()->value();
    // The horizontal scroll value is subtracted from x directly as a pixel offset.
    return QPoint(int(x) - editor.horizontalScrollBar()->value(),
                  int((static_cast<double>(row) + 0.5) * glyphs.rowHeight()));
}

void click(QHexEdit &editor, HexColumn column, qint64 pos, int nibble = 0) {
    QTest::mouseClick(editor.viewport(), Qt::LeftButton, Qt::NoModifier,
                      pointOf(editor, column, pos, nibble));
}

// Presses at the first byte, sends a move whose buttons include Qt::LeftButton so the editor sees
// a drag in progress, then releases at the second byte.
void drag(QHexEdit &editor, HexColumn column, qint64 from, qint64 to) {
    const QPoint start = pointOf(editor, column, from);
    const QPoint end = pointOf(editor, column, to);
    QTest::mousePress(editor.viewport(), Qt::LeftButton, Qt::NoModifier, start);
    QMouseEvent move(QEvent::MouseMove, end, editor.viewport()->mapToGlobal(end), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(editor.viewport(), &move);
    QTest::mouseRelease(editor.viewport(), Qt::LeftButton, Qt::NoModifier, end);
}

// Gives '1' for each byte the editor reports as changed and '0' for the rest, over the whole data.
QByteArray changedMarks(const QHexEdit &editor) {
    QByteArray marks;
    for (qint64 pos = 0; pos < editor.data().size(); ++pos) {
        marks.append(editor.isByteChanged(pos) ? '1' : '0');
    }
    return marks;
}

// Scans every pixel of a grab of the viewport for the exact highlight colour. A blended or
// antialiased shade would not count.
bool showsChangedBytes(QHexEdit &editor) {
    const QImage image = editor.viewport()->grab().toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == kChangedBackground) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

// Registering HexColumn lets it be a QTest data column read back with QFETCH.
Q_DECLARE_METATYPE(HexColumn)

class QHexEditTest : public QObject {
    Q_OBJECT

private slots:
    // init and cleanup run around every test function, so each one starts with a new editor, empty
    // history and no marks. Focus is set so that key clicks reach the editor.
    void init() {
        editor_ = std::make_unique<QHexEdit>();
        editor_->resize(900, 300);
        editor_->show();
        QVERIFY(QTest::qWaitForWindowExposed(editor_.get()));
        editor_->setFocus();
    }
    void cleanup() { editor_.reset(); }

    // Covers every byte value twice (512 bytes), empty data and plain text. Each setData must also
    // put the cursor back at 0.
    void setDataAndDataRoundTrip() {
        QByteArray all;
        for (int i = 0; i < 512; ++i) {
            all.append(char(i));
        }
        for (const QByteArray &bytes :
             {all, QByteArray(), QByteArray("0123456789abcdefghigklmnopqstuvwxyz")}) {
            editor_->setData(bytes);
            QCOMPARE(editor_->data(), bytes);
            QCOMPARE(editor_->currentAddress(), qint64(0));
        }
    }

    void typing_data() {
        QTest::addColumn<bool>("overwrite");
        QTest::addColumn<HexColumn>("column");
        QTest::addColumn<int>("pos");
        QTest::addColumn<int>("nibble");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<QByteArray>("marks");

        // Trace: at byte 0 on the high digit, 'a' and 'b' make 0xab, then 'c' replaces the high
        // digit of byte 1, so 0x11 becomes 0xc1. Both bytes are marked. The next row shows that
        // uppercase digits are taken too.
        QTest::newRow("overwrite digits") << true << HexColumn::Hex << 0 << 0 << "abc"
                                          << QByteArray("\xab\xc1\x22\x33", 4) << QByteArray("1100");
        QTest::newRow("overwrite low digit") << true << HexColumn::Hex << 1 << 1 << "5F"
                                             << QByteArray("\x00\x15\xf2\x33", 4) << QByteArray("0110");
        QTest::newRow("overwrite same value")
            << true << HexColumn::Hex << 2 << 0 << "22" << kFour << QByteArray("0000");
        // Overwriting at pos 4, one past the last byte, appends a new byte instead of doing
        // nothing.
        QTest::newRow("overwrite past end appends")
            << true << HexColumn::Hex << 4 << 0 << "7f" << QByteArray("\x00\x11\x22\x33\x7f", 5)
            << QByteArray("00001");
        // Neither letters outside 0-9 and a-f nor spaces change any byte or set any mark.
        QTest::newRow("overwrite not hex")
            << true << HexColumn::Hex << 0 << 0 << "g z" << kFour << QByteArray("0000");
        QTest::newRow("overwrite text")
            << true << HexColumn::Text << 1 << 0 << "Hi!" << QByteArray("\x00Hi!", 4) << QByteArray("0111");
        QTest::newRow("insert digits") << false << HexColumn::Hex << 1 << 0 << "ab"
                                       << QByteArray("\x00\xab\x11\x22\x33", 5) << QByteArray("01000");
        // In insert mode a single digit inserts a whole byte with that digit high: 0xa0.
        QTest::newRow("insert one digit") << false << HexColumn::Hex << 0 << 0 << "a"
                                          << QByteArray("\xa0\x00\x11\x22\x33", 5) << QByteArray("10000");
        // In insert mode on the low digit, the typed digit replaces that digit (0x11 becomes 0x1f)
        // instead of inserting a byte.
        QTest::newRow("insert on low digit replaces it")
            << false << HexColumn::Hex << 1 << 1 << "f" << QByteArray("\x00\x1f\x22\x33", 4)
            << QByteArray("0100");
        QTest::newRow("insert text") << false << HexColumn::Text << 4 << 0 << "Hi"
                                     << QByteArray("\x00\x11\x22\x33Hi", 6) << QByteArray("000011");
    }

    void typing() {
        QFETCH(bool, overwrite);
        QFETCH(HexColumn, column);
        QFETCH(int, pos);
        QFETCH(int, nibble);
        QFETCH(QString, keys);
        editor_->setData(kFour);
        editor_->setOverwriteMode(overwrite);
        click(*editor_, column, pos, nibble);
        // The click must land on pos before typing starts; otherwise a wrong row would be blamed
        // on the typing.
        QCOMPARE(editor_->currentAddress(), qint64(pos));
        QTest::keyClicks(editor_.get(), keys);
        QTEST(editor_->data(), "expected");
        QTEST(changedMarks(*editor_), "marks");
    }

    void erasing_data() {
        QTest::addColumn<bool>("overwrite");
        QTest::addColumn<int>("pos");
        QTest::addColumn<int>("selected"); // bytes selected forwards with Shift+Right
        QTest::addColumn<int>("key");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<qint64>("cursor");

        // Insert mode: Delete removes the byte at the cursor and Backspace the one before it,
        // moving back one. At the start or end they do nothing. A selection is removed as a whole.
        QTest::newRow("insert delete")
            << false << 1 << 0 << int(Qt::Key_Delete) << QByteArray("\x00\x22\x33", 3) << qint64(1);
        QTest::newRow("insert backspace")
            << false << 1 << 0 << int(Qt::Key_Backspace) << QByteArray("\x11\x22\x33", 3) << qint64(0);
        QTest::newRow("insert backspace at start")
            << false << 0 << 0 << int(Qt::Key_Backspace) << kFour << qint64(0);
        QTest::newRow("insert delete at end") << false << 4 << 0 << int(Qt::Key_Delete) << kFour << qint64(4);
        QTest::newRow("insert delete selection")
            << false << 1 << 2 << int(Qt::Key_Delete) << QByteArray("\x00\x33", 2) << qint64(1);
        // Overwrite mode keeps the size: Delete and Backspace zero the byte, with Backspace at 2
        // zeroing byte 1 and moving there. A 3-byte selection from 1 zeroes bytes 1 to 3 and
        // leaves the cursor at 1.
        QTest::newRow("overwrite delete zeroes")
            << true << 1 << 0 << int(Qt::Key_Delete) << QByteArray("\x00\x00\x22\x33", 4) << qint64(1);
        QTest::newRow("overwrite backspace zeroes")
            << true << 2 << 0 << int(Qt::Key_Backspace) << QByteArray("\x00\x00\x22\x33", 4) << qint64(1);
        QTest::newRow("overwrite delete selection")
            << true << 1 << 3 << int(Qt::Key_Delete) << QByteArray("\x00\x00\x00\x00", 4) << qint64(1);
    }

    void erasing() {
        QFETCH(bool, overwrite);
        QFETCH(int, pos);
        QFETCH(int, selected);
        QFETCH(int, key);
        editor_->setData(kFour);
        editor_->setOverwriteMode(overwrite);
        click(*editor_, HexColumn::Hex, pos);
        // Each Shift+Right extends the selection forwards by one byte from the clicked byte.
        for (int i = 0; i < selected; ++i) {
            QTest::keyClick(editor_.get(), Qt::Key_Right, Qt::ShiftModifier);
        }
        QTest::keyClick(editor_.get(), Qt::Key(key));
        QTEST(editor_->data(), "expected");
        QTEST(editor_->currentAddress(), "cursor");
    }

    void highlightingShowsChangedBytes() {
        editor_->setData(kFour);
        QVERIFY(!showsChangedBytes(*editor_));
        QTest::keyClicks(editor_.get(), "99");
        QVERIFY(editor_->isByteChanged(0));
        QVERIFY(showsChangedBytes(*editor_));
        // Turning highlighting off hides the colour but keeps the mark. With highlighting back on,
        // setData clears the mark and the colour.
        editor_->setHighlighting(false);
        QVERIFY(!showsChangedBytes(*editor_));
        QVERIFY(editor_->isByteChanged(0));
        editor_->setHighlighting(true);
        editor_->setData(kFour);
        QVERIFY(!editor_->isByteChanged(0));
        QVERIFY(!showsChangedBytes(*editor_));
    }

    void undoAndRedo() {
        editor_->setData(kFour);
        QSignalSpy dataChanged(editor_.get(), &QHexEdit::dataChanged);
        QTest::keyClicks(editor_.get(), "abcd");
        QCOMPARE(editor_->data(), QByteArray("\xab\xcd\x22\x33", 4));
        // Each keystroke counts as one data change, so "abcd" gives four signals.
        QCOMPARE(dataChanged.count(), 4);

        // One step per keystroke; a step taken back also takes back the byte's mark.
        QTest::keyClick(editor_.get(), Qt::Key_Z, Qt::ControlModifier);
        // Trace: the first undo takes back 'd' (byte 1 back to 0xc1) and the second takes back 'c'
        // (0x11). Byte 1 loses its mark and the cursor returns to it.
        QTest::keyClick(editor_.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(editor_->data(), QByteArray("\xab\x11\x22\x33", 4));
        QCOMPARE(changedMarks(*editor_), QByteArray("1000"));
        QCOMPARE(editor_->currentAddress(), qint64(1));

        QTest::keyClick(editor_.get(), Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(editor_->data(), QByteArray("\xab\xc1\x22\x33", 4));
        // Both Ctrl+Y and Ctrl+Shift+Z redo. Together they bring back 'c' and then 'd', along with
        // byte 1's mark.
        QTest::keyClick(editor_.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(editor_->data(), QByteArray("\xab\xcd\x22\x33", 4));
        QCOMPARE(changedMarks(*editor_), QByteArray("1100"));

        // Insertions and removals are taken back as well.
        editor_->setOverwriteMode(false);
        // Ctrl+End goes to 4, where 'e' inserts 0xe0. Home then goes to 0, where Delete removes
        // 0xab, giving cd 22 33 e0. Two undos take back the removal and then the insertion.
        QTest::keyClick(editor_.get(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(editor_.get(), "e");
        QTest::keyClick(editor_.get(), Qt::Key_Home);
        QTest::keyClick(editor_.get(), Qt::Key_Delete);
        QCOMPARE(editor_->data(), QByteArray("\xcd\x22\x33\xe0", 4));
        QTest::keyClick(editor_.get(), Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(editor_.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(editor_->data(), QByteArray("\xab\xcd\x22\x33", 4));

        // New data start a new history.
        editor_->setData(kFour);
        // Without a history the undo leaves the new data untouched.
        QTest::keyClick(editor_.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(editor_->data(), kFour);
    }

    void readOnlyAllowsMovingAndCopyingOnly() {
        editor_->setData(kFour);
        QTest::keyClicks(editor_.get(), "ff");
        editor_->setReadOnly(true);
        // In read-only mode, undo, typed digits in overwrite and insert mode, and Delete all leave
        // the data as it was after "ff".
        QTest::keyClick(editor_.get(), Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClicks(editor_.get(), "12");
        QTest::keyClick(editor_.get(), Qt::Key_Delete);
        editor_->setOverwriteMode(false);
        QTest::keyClicks(editor_.get(), "34");
        QCOMPARE(editor_->data(), QByteArray("\xff\x11\x22\x33", 4));

        QTest::keyClick(editor_.get(), Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(editor_.get(), Qt::Key_Right, Qt::ShiftModifier);
        // The cursor ends at 3, one past the selected bytes 1 and 2. The copy gives them as hex
        // separated by a space.
        QCOMPARE(editor_->currentAddress(), qint64(3));
        QTest::keyClick(editor_.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("11 22"));
    }

    void disabledTakesNoInput() {
        editor_->setData(kFour);
        editor_->setEnabled(false);
        // Neither keys nor a click reach a disabled editor: the data and the cursor stay as set.
        QTest::keyClicks(editor_.get(), "ab");
        click(*editor_, HexColumn::Hex, 2);
        QCOMPARE(editor_->data(), kFour);
        QCOMPARE(editor_->currentAddress(), qint64(0));
    }

    void copyFromEitherColumn() {
        editor_->setData(QByteArray("\x00\x41\x0a\x43\x44", 5));
        // Dragging from 3 back to 1 selects bytes 1 to 3 whatever the direction. From the hex
        // column they copy as lowercase hex pairs.
        drag(*editor_, HexColumn::Hex, 3, 1);
        QTest::keyClick(editor_.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("41 0a 43"));

        // From the text column the copied text shows 0x0a as '.'. The raw bytes also go to the
        // clipboard under application/octet-stream.
        drag(*editor_, HexColumn::Text, 1, 3);
        QTest::keyClick(editor_.get(), Qt::Key_C, Qt::ControlModifier);
        const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
        QCOMPARE(copied->text(), QStringLiteral("A.C"));
        QCOMPARE(copied->data(QStringLiteral("application/octet-stream")), QByteArray("\x41\x0a\x43", 3));

        // Ctrl+A selects all the data, so the copied raw bytes equal the whole buffer.
        QTest::keyClick(editor_.get(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor_.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("application/octet-stream")),
                 editor_->data());
    }

    void movingTheCursor_data() {
        QTest::addColumn<HexColumn>("column");
        QTest::addColumn<QTestEventList>("keys");
        QTest::addColumn<qint64>("address");

        // Turns a list of key and modifier pairs into a QTestEventList of key clicks that the test
        // body replays.
        const auto keys = [](std::initializer_list<QPair<Qt::Key, Qt::KeyboardModifiers>> presses) {
            QTestEventList list;
            for (const auto &press : presses) {
                list.addKeyClick(press.first, press.second);
            }
            return list;
        };
        const Qt::KeyboardModifiers none = Qt::NoModifier;
        // Every row starts from a click on the high digit of byte 17. In the hex column one Right
        // only reaches the low digit, so the address stays 17 until a second Right.
        QTest::newRow("hex right steps a digit")
            << HexColumn::Hex << keys({{Qt::Key_Right, none}}) << qint64(17);
        QTest::newRow("hex right twice")
            << HexColumn::Hex << keys({{Qt::Key_Right, none}, {Qt::Key_Right, none}}) << qint64(18);
        QTest::newRow("text right steps a byte")
            << HexColumn::Text << keys({{Qt::Key_Right, none}}) << qint64(18);
        QTest::newRow("left") << HexColumn::Hex << keys({{Qt::Key_Left, none}}) << qint64(16);
        // Down adds a row (17 + 16 = 33). Up stops in row 0, and Home and End give the row's
        // bounds 16 and 31.
        QTest::newRow("down") << HexColumn::Hex << keys({{Qt::Key_Down, none}}) << qint64(33);
        QTest::newRow("up twice stops in the first row")
            << HexColumn::Hex << keys({{Qt::Key_Up, none}, {Qt::Key_Up, none}}) << qint64(1);
        QTest::newRow("home") << HexColumn::Hex << keys({{Qt::Key_Home, none}}) << qint64(16);
        QTest::newRow("end") << HexColumn::Hex << keys({{Qt::Key_End, none}}) << qint64(31);
        // Ctrl+End goes to 100, the data size, one past the last byte; Down from there stays at
        // 100.
        QTest::newRow("data end") << HexColumn::Hex << keys({{Qt::Key_End, Qt::ControlModifier}})
                                  << qint64(100);
        QTest::newRow("down past the end")
            << HexColumn::Hex << keys({{Qt::Key_End, Qt::ControlModifier}, {Qt::Key_Down, none}})
            << qint64(100);
        QTest::newRow("data start") << HexColumn::Text << keys({{Qt::Key_Home, Qt::ControlModifier}})
                                    << qint64(0);
        // With Shift the cursor after End rests at 32, one past the row's last byte, unlike 31 for
        // a plain End.
        QTest::newRow("select a row")
            << HexColumn::Hex << keys({{Qt::Key_Home, none}, {Qt::Key_End, Qt::ShiftModifier}}) << qint64(32);
    }

    void movingTheCursor() {
        QFETCH(HexColumn, column);
        QFETCH(QTestEventList, keys);
        editor_->setData(QByteArray(100, 'x'));
        click(*editor_, column, 17);
        // The spy is attached after the click, so it sees only moves made by the keys. When there
        // are any, the last address sent must match the cursor.
        QSignalSpy moved(editor_.get(), &QHexEdit::currentAddressChanged);
        keys.simulate(editor_.get());
        QTEST(editor_->currentAddress(), "address");
        if (!moved.isEmpty()) {
            QCOMPARE(moved.last().at(0).value<qint64>(), editor_->currentAddress());
        }
    }

    void cursorStaysInView() {
        // 512 KiB at 16 bytes per row is 32768 rows, so the scroll maximum stays above 30000 even
        // after the visible rows are taken off.
        editor_->setData(QByteArray(512 * 1024, '\x5a'));
        QTest::keyClick(editor_.get(), Qt::Key_End, Qt::ControlModifier);
        QScrollBar *vertical = editor_->verticalScrollBar();
        QCOMPARE(vertical->value(), vertical->maximum());
        QVERIFY(vertical->maximum() > 30000);
        QTest::keyClick(editor_.get(), Qt::Key_PageUp);
        QTest::keyClick(editor_.get(), Qt::Key_PageUp);
        QVERIFY(vertical->value() < vertical->maximum());
        // After two PageUps the view has left the bottom, but the cursor's row is still at or
        // below the top visible row.
        QVERIFY(editor_->currentAddress() / 16 >= vertical->value());
        QTest::keyClick(editor_.get(), Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(vertical->value(), 0);
    }

    void addressWidthGrowsWithTheData_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("digits");
        // A width set by setAddressWidth is kept when the data fit in it. 0xfff0 bytes put the end
        // position, where the cursor can rest, at row 0xfff0, which needs 4 digits.
        QTest::newRow("as set") << 8 << 35 << 8;
        QTest::newRow("small data") << 4 << 0xfff0 << 4;
        // With 0x10000 bytes the end position starts a row at 0x10000, which needs five hex
        // digits.
        QTest::newRow("last row needs five") << 4 << 0x10000 << 5;
    }

    void addressWidthGrowsWithTheData() {
        QFETCH(int, width);
        QFETCH(int, size);
        editor_->setAddressWidth(width);
        editor_->setData(QByteArray(size, '\0'));
        QTEST(editor_->addressWidth(), "digits");
    }

private:
    // Created in init and destroyed in cleanup around every test function.
    std::unique_ptr<QHexEdit> editor_;
};

// QTEST_MAIN rather than the GUI-less form, since the tests show widgets, grab images and use the
// clipboard.
QTEST_MAIN(QHexEditTest)
#include "qhexedit_test.moc"

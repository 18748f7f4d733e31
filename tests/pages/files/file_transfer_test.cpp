// Moving file contents piece by piece: the lock receives exactly the commands of one call,
// progress is told after each piece, and a read stops between pieces when asked to.
#include "file_lock.h"
#include "pages/file_transfer.h"

#include <QtTest>

namespace {

// Fills size bytes with (i * 31 + 7) mod 256. Neighbouring bytes differ, so a piece written at the
// wrong offset changes the comparison: byte 0 is 7 and byte 1 is 38. Because 31 is odd, the
// pattern repeats only every 256 bytes.
QByteArray patterned(int size) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) {
        bytes[i] = char(i * 31 + 7);
    }
    return bytes;
}

// Compares the opcode, data length and payload of each command in order. The four-iterator
// std::equal also returns false when the lists differ in length, so an extra or a missing piece
// fails the comparison.
bool sameCommands(const std::vector<HeardCommand> &a, const std::vector<HeardCommand> &b) {
    return std::equal(
        a.begin(), a.end(), b.begin(), b.end(), [](const HeardCommand &x, const HeardCommand &y) {
            return x.opcode == y.opcode && x.dataLength == y.dataLength && x.payload == y.payload;
        });
}

} // namespace

class FileTransferTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void piecesSendWhatOneCallSends_data();
    void piecesSendWhatOneCallSends();
    void readStopsBetweenPieces();
    void nothingIsLeftToTheLockApiToRefuse();
    void failedWriteTellsHowMuchTheLockTook();

private:
    // Handle of the lock entry that FileLock opened, for use between init and cleanup.
    uint32_t handle() const { return lock_.entry()->handle(); }

    FileLock lock_;
};

// Each test function runs on a freshly started lock, and cleanup requires it to finish, so a
// failure there is charged to the test that just ran.
void FileTransferTest::init() {
    QVERIFY(lock_.start());
}

void FileTransferTest::cleanup() {
    QVERIFY(lock_.finish());
}

// Progress is the running byte count after each piece, and the rows show pieces of 1900 bytes. So
// 1901 bytes take one full piece and then a single byte, and 5000 bytes go as 1900, 1900 and 1200.
void FileTransferTest::piecesSendWhatOneCallSends_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<uint>>("progress");
    QTest::newRow("1 byte") << 1 << QList<uint>{1};
    QTest::newRow("one whole piece") << 1900 << QList<uint>{1900};
    QTest::newRow("a byte more") << 1901 << QList<uint>{1900, 1901};
    QTest::newRow("two whole pieces") << 3800 << QList<uint>{1900, 3800};
    QTest::newRow("three pieces") << 5000 << QList<uint>{1900, 3800, 5000};
}

void FileTransferTest::piecesSendWhatOneCallSends() {
    QFETCH(int, size);
    QFETCH(QList<uint>, progress);
    const QByteArray contents = patterned(size);
    QVERIFY(lock_.addEmptyFile("one.dat", uint32_t(size)));
    QVERIFY(lock_.addEmptyFile("two.dat", uint32_t(size))); // the name differs, not its length
    // Drains the commands the setup produced, so the next take holds only the transfer's own
    // commands.
    lock_.takeCommands();

    QList<uint> told;
    // Records every count it is told and returns true, which asks the transfer to go on.
    const PieceDone tell = [&told](uint32_t done) {
        told << done;
        return true;
    };
    uint32_t written = 0;
    QCOMPARE(writeFileInPieces(handle(), "one.dat", contents, tell, &written), 0u);
    QCOMPARE(written, uint32_t(size));
    QCOMPARE(told, progress);
    const std::vector<HeardCommand> piecewiseWrite = lock_.takeCommands();
    // Writes the same bytes to the same file at offset 0 in a single call. Its commands, taken
    // right afterwards, must match the piecewise ones field by field.
    QCOMPARE(vk_write_file(handle(), "one.dat", 0, uint32_t(size), contents.constData()), 0u);
    QVERIFY(sameCommands(piecewiseWrite, lock_.takeCommands()));
    QCOMPARE(lock_.contentsOf("one.dat"), contents);

    told.clear();
    QByteArray read(size, '\0');
    // Starts true so the check shows the read cleared it, rather than leaving it untouched.
    bool stopped = true;
    QCOMPARE(readFileInPieces(handle(), "one.dat", read, tell, &stopped), 0u);
    QVERIFY(!stopped);
    QCOMPARE(read, contents);
    QCOMPARE(told, progress);
    const std::vector<HeardCommand> piecewiseRead = lock_.takeCommands();
    QByteArray once(size, '\0');
    QCOMPARE(vk_read_file(handle(), "one.dat", 0, uint32_t(size), once.data()), 0u);
    QVERIFY(sameCommands(piecewiseRead, lock_.takeCommands()));
    // One command per piece: the transcript holds as many commands as progress reports.
    QCOMPARE(int(piecewiseRead.size()), progress.size());
}

void FileTransferTest::readStopsBetweenPieces() {
    // 5000 bytes take three pieces. The callback answers false after the first piece, so only one
    // command with opcode 0x33 reaches the lock and stopped is set.
    QVERIFY(lock_.addFile("a.dat", VK_FILE_DATA, VK_ACCESS_READ_WRITE, patterned(5000)));
    lock_.takeCommands();
    QByteArray read(5000, '\0');
    bool stopped = false;
    QCOMPARE(readFileInPieces(
                 handle(), "a.dat", read, [](uint32_t) { return false; }, &stopped),
             0u);
    QVERIFY(stopped);
    QCOMPARE(FileLock::withOpcode(lock_.takeCommands(), 0x33).size(), size_t(1));

    // Asking to stop after the last piece stops nothing.
    QByteArray small(10, '\0');
    // Ten bytes fit in one piece, so the false answer comes after the last piece. stopped is still
    // true from the read above and must be cleared, and the buffer must be filled.
    QVERIFY(lock_.addFile("b.dat", VK_FILE_DATA, VK_ACCESS_READ_WRITE, patterned(10)));
    QCOMPARE(readFileInPieces(
                 handle(), "b.dat", small, [](uint32_t) { return false; }, &stopped),
             0u);
    QVERIFY(!stopped);
    QCOMPARE(small, patterned(10));
}

void FileTransferTest::nothingIsLeftToTheLockApiToRefuse() {
    QVERIFY(lock_.addEmptyFile("a.dat", 10));
    lock_.takeCommands();
    // Aborts the whole run if it is called, which proves that nothing is reported when no piece
    // moves.
    const PieceDone never = [](uint32_t) {
        qFatal("no piece moved, none to tell");
        return false;
    };
    QByteArray nothing;
    bool stopped = true;
    // Starts at 1 so the check shows the write sets it to 0.
    uint32_t written = 1;
    // An empty buffer is refused with 0xA004 for reading and 0xA005 for writing. The empty
    // transcript below confirms that no command was sent first.
    QCOMPARE(readFileInPieces(handle(), "a.dat", nothing, never, &stopped), uint32_t(0xA004));
    QVERIFY(!stopped);
    QCOMPARE(writeFileInPieces(handle(), "a.dat", nothing, never, &written), uint32_t(0xA005));
    QCOMPARE(written, 0u);
    QVERIFY(lock_.takeCommands().empty());
}

void FileTransferTest::failedWriteTellsHowMuchTheLockTook() {
    // The file holds 3800 bytes and 3801 are written. Two whole pieces go in, and the third, one
    // byte past the end, fails with 0xA015. written reports the 3800 bytes the lock took, and the
    // file's contents confirm them.
    QVERIFY(lock_.addEmptyFile("a.dat", 3800));
    uint32_t written = 0;
    QCOMPARE(writeFileInPieces(
                 handle(), "a.dat", patterned(3801), [](uint32_t) { return true; }, &written),
             uint32_t(0xA015));
    QCOMPARE(written, 3800u);
    QCOMPARE(lock_.contentsOf("a.dat"), patterned(3800));
}

QTEST_MAIN(FileTransferTest)
#include "file_transfer_test.moc"

#ifndef VELKOR_FILE_TRANSFER_H
#define VELKOR_FILE_TRANSFER_H

#include "shell/busy_cursor.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class QProgressBar;
class QProgressDialog;
class QWidget;

// The lock moves file contents in pieces of this many bytes.
constexpr uint32_t kFilePieceBytes = 1900;

// Told the bytes moved so far after each piece; a read stops before the next piece when it
// returns false.
using PieceDone = std::function<bool(uint32_t bytesDone)>;

// Reads data.size() bytes of the file from offset 0 into data, one API call per piece, so the
// lock receives the same commands as from one call and progress can be shown in between.
// Returns the API's status (0 when all came); an empty data is still asked for, and the lock API
// answers it as it answers any read of nothing. `stopped` tells whether pieceDone ended it.
uint32_t readFileInPieces(uint32_t handle, const char *name, QByteArray &data, const PieceDone &pieceDone,
                          bool *stopped);

// Writes all of data to the file from offset 0, one API call per piece. Returns the API's
// status; bytesWritten tells how much the lock took before any failure.
uint32_t writeFileInPieces(uint32_t handle, const char *name, const QByteArray &data,
                           const PieceDone &pieceDone, uint32_t *bytesWritten);

// Shows how far a transfer has come once it has taken longer than a moment, with the busy
// cursor throughout. The dialog is window-modal: while it shows, nothing else of the window takes
// input, and device changes wait for the main event loop, so the lock's entry outlives the
// transfer.
class TransferProgress {
public:
    // A cancellable transfer offers translate("取消"); the others cannot be stopped.
    TransferProgress(QWidget *parent, const QString &label, uint32_t totalBytes, bool cancellable);
    ~TransferProgress();
    TransferProgress(const TransferProgress &) = delete;
    TransferProgress &operator=(const TransferProgress &) = delete;

    // For PieceDone: false once the user cancelled a cancellable transfer.
    bool show(uint32_t bytesDone);

private:
    const BusyCursor busy_;
    QElapsedTimer started_;
    std::unique_ptr<QProgressDialog> dialog_;
    QProgressBar *bar_ = nullptr; // owned by the dialog
    bool cancellable_;
};

#endif

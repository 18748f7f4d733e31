#ifndef VELKOR_FILE_TRANSFER_H
#define VELKOR_FILE_TRANSFER_H

#include "shell/lock_work.h"

#include <QByteArray>
#include <cstdint>
#include <functional>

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

// Tells the wait how far the transfer has come after each piece, and stops a read between
// pieces once the user asked.
PieceDone piecesFollowing(LockWorkProgress &progress);

#endif

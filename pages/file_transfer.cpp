/*
 * Moves a lock file's bytes between memory and the lock through repeated vk_read_file or
 * vk_write_file calls. Each call covers the piece that vk_piece_length gives for the current
 * offset. After each piece, the running byte count goes to a PieceDone callback. piecesFollowing
 * builds that callback from a LockWorkProgress, so the wait's display and its stop request drive
 * both loops.
 */
#include "file_transfer.h"

#include "lockapi/vk_api.h"

uint32_t readFileInPieces(uint32_t handle, const char *name, QByteArray &data, const PieceDone &pieceDone,
                          bool *stopped) {
    *stopped = false;
    const auto total = static_cast<uint32_t>(data.size());
    uint32_t done = 0;
    // The first call is made even for nothing, so that the lock API judges an empty read.
    do {
        const uint32_t piece = vk_piece_length(done, total);
        if (const uint32_t status = vk_read_file(handle, name, done, piece, data.data() + done)) {
            return status;
        }
        done += piece;
        // A stop is honoured only while bytes remain; after the last piece the read counts as
        // complete even if the callback returned false.
        if (!pieceDone(done) && done < total) {
            *stopped = true;
            return 0;
        }
    } while (done < total);
    return 0;
}

uint32_t writeFileInPieces(uint32_t handle, const char *name, const QByteArray &data,
                           const PieceDone &pieceDone, uint32_t *bytesWritten) {
    *bytesWritten = 0;
    const auto total = static_cast<uint32_t>(data.size());
    do {
        const uint32_t piece = vk_piece_length(*bytesWritten, total);
        if (const uint32_t status =
                vk_write_file(handle, name, *bytesWritten, piece, data.constData() + *bytesWritten)) {
            return status;
        }
        *bytesWritten += piece;
        // The callback's answer is not looked at, so a write ends only when every byte is written
        // or a call returns a nonzero status.
        pieceDone(*bytesWritten);
    } while (*bytesWritten < total);
    return 0;
}

PieceDone piecesFollowing(LockWorkProgress &progress) {
    return [&progress](uint32_t bytesDone) {
        progress.setDone(bytesDone);
        return !progress.stopRequested();
    };
}

#include "file_transfer.h"

#include "shell/text_table.h"

#include "lockapi/vk_api.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <QProgressDialog>
#include <algorithm>

namespace {

// Shorter transfers finish before a dialog would be worth showing.
constexpr int kProgressDelayMs = 500;

uint32_t pieceAt(uint32_t offset, uint32_t total) {
    return std::min(kFilePieceBytes, total - offset);
}

} // namespace

uint32_t readFileInPieces(uint32_t handle, const char *name, QByteArray &data, const PieceDone &pieceDone,
                          bool *stopped) {
    *stopped = false;
    const auto total = static_cast<uint32_t>(data.size());
    uint32_t done = 0;
    // The first call is made even for nothing, so that the lock API judges an empty read.
    do {
        const uint32_t piece = pieceAt(done, total);
        if (const uint32_t status = vk_read_file(handle, name, done, piece, data.data() + done)) {
            return status;
        }
        done += piece;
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
        const uint32_t piece = pieceAt(*bytesWritten, total);
        if (const uint32_t status =
                vk_write_file(handle, name, *bytesWritten, piece, data.constData() + *bytesWritten)) {
            return status;
        }
        *bytesWritten += piece;
        pieceDone(*bytesWritten);
    } while (*bytesWritten < total);
    return 0;
}

TransferProgress::TransferProgress(QWidget *parent, const QString &label, uint32_t totalBytes,
                                   bool cancellable)
    : cancellable_(cancellable) {
    started_.start();
    if (totalBytes <= kFilePieceBytes) {
        return; // one command: nothing to show in between
    }
    dialog_ = std::make_unique<QProgressDialog>(parent);
    dialog_->setWindowTitle(translate("Velkor开发商工具"));
    dialog_->setLabelText(label);
    // The bar is driven from here: the dialog's own setValue() would run every pending event,
    // device changes included.
    bar_ = new QProgressBar;
    dialog_->setBar(bar_);
    bar_->setRange(0, static_cast<int>(totalBytes));
    if (cancellable) {
        dialog_->setCancelButtonText(translate("取消"));
    } else {
        dialog_->setCancelButton(nullptr);
    }
    dialog_->setWindowModality(Qt::WindowModal);
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    dialog_->setMinimumDuration(kProgressDelayMs);
}

TransferProgress::~TransferProgress() = default;

bool TransferProgress::show(uint32_t bytesDone) {
    if (dialog_ == nullptr) {
        return true;
    }
    bar_->setValue(static_cast<int>(bytesDone));
    if (!dialog_->isVisible() && started_.elapsed() >= kProgressDelayMs) {
        dialog_->show();
    }
    // Until the modal dialog shows, input would reach the page itself: no events before that.
    if (dialog_->isVisible()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
    }
    return !(cancellable_ && dialog_->wasCanceled());
}

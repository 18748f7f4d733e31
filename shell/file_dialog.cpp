/*
 * Sends both file dialogs through askFileName. It holds the lock list for the whole call, then
 * either gives the request to the hook set by setFileDialogHook or shows Qt's open or save dialog,
 * chosen by the request's kind.
 */
#include "shell/file_dialog.h"

#include "shell/lock_list_hold.h"

#include <QFileDialog>

namespace {

// The function-local static exists on first use, so a hook can be set before any other static is
// ready.
FileDialogHook &fileDialogHook() {
    static FileDialogHook hook;
    return hook;
}

QString askFileName(QWidget *parent, const FileDialogRequest &request) {
    const LockListHold hold;
    if (fileDialogHook()) {
        return fileDialogHook()(request);
    }
    if (request.kind == FileDialogKind::Open) {
        return QFileDialog::getOpenFileName(parent, request.caption, request.directory, request.filter);
    }
    return QFileDialog::getSaveFileName(parent, request.caption, request.directory, request.filter);
}

} // namespace

void setFileDialogHook(FileDialogHook hook) {
    fileDialogHook() = std::move(hook);
}

QString askOpenFileName(QWidget *parent, const QString &caption, const QString &directory,
                        const QString &filter) {
    return askFileName(parent, {FileDialogKind::Open, caption, directory, filter});
}

QString askSaveFileName(QWidget *parent, const QString &caption, const QString &directory,
                        const QString &filter) {
    return askFileName(parent, {FileDialogKind::Save, caption, directory, filter});
}

#include "shell/dialog_runner.h"

#include <QDialog>

namespace {

DialogHook &dialogHook() {
    static DialogHook hook;
    return hook;
}

} // namespace

void setDialogHook(DialogHook hook) {
    dialogHook() = std::move(hook);
}

int runDialog(QDialog &dialog) {
    if (dialogHook()) {
        return dialogHook()(dialog);
    }
    return dialog.exec();
}

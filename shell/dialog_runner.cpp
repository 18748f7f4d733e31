#include "shell/dialog_runner.h"

#include "shell/lock_list_hold.h"
#include "shell/window_size.h"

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
    const LockListHold hold;
    if (dialogHook()) {
        return dialogHook()(dialog);
    }
    // However large the fonts, a dialog opens within the screen.
    fitIntoScreenWhenFirstShown(&dialog);
    return dialog.exec();
}

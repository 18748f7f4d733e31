#ifndef VELKOR_DIALOG_RUNNER_H
#define VELKOR_DIALOG_RUNNER_H

#include <functional>

class QDialog;

// When set, answers every dialog instead of it being run modally, and returns its result. Tests
// drive the program's dialogs through it; pass nullptr to run them again.
using DialogHook = std::function<int(QDialog &dialog)>;
void setDialogHook(DialogHook hook);

// Runs the dialog modally (exec) and returns its result, holding the lock list meanwhile
// (LockListHold), the hook's answer included.
int runDialog(QDialog &dialog);

#endif
